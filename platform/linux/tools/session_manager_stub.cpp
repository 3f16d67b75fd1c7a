// A session manager for the tests (XSMP over local sockets only): it lets the tests end a
// session the way an X desktop does and see what the program answers.
//
// Prints "SESSION_MANAGER=<network ids>" once it listens, then one line per event:
//   register, save-yourself-done success=N, interact-request, interact-done cancel=N,
//   shutdown-cancelled (sent to the clients), close, gone
// Commands on standard input, one per line:
//   shutdown   a save-yourself for a shutdown that lets clients ask the user
//   die        tells every client to end
// End of input ends the manager.
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Main calls this before SmsInitialize and IceListenForConnections, so the listeners opened
// afterwards leave TCP out and only local transports remain.
extern "C" int _IceTransNoListen(const char* protocol);  // libICE: leave a transport out

namespace {

// One accepted ICE connection. sms stays null from the accept until OnNewClient pairs it, and the
// stdin commands skip clients that are still unpaired.
struct Client {
  IceConn ice = nullptr;
  SmsConn sms = nullptr;
};

// Shared by the libSM callbacks and the main loop. Drop erases entries, so an iterator or pointer
// into it is stale after any callback or Accept.
std::vector<Client> gClients;

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Linear search by SMS connection. Returns nullptr when no entry holds it, which OnCloseConnection
// tolerates.
Client* ClientOf(SmsConn sms) {
  for (Client& client : gClients) {
    if (client.sms == sms) return &client;
  }
  return nullptr;
}

// Does nothing when ice is not listed, so dropping the same connection twice is harmless. The SMS
// side is cleaned up before the ICE connection closes, without a shutdown negotiation.
void Drop(IceConn ice) {
  for (auto it = gClients.begin(); it != gClients.end(); ++it) {
    if (it->ice != ice) continue;
    if (it->sms != nullptr) SmsCleanUp(it->sms);
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
    gClients.erase(it);
    return;
  }
}

// The previous ID is freed and ignored, so every registration gets a fresh ID. The save request
// sent right after it produces the first save-yourself-done line.
Status OnRegisterClient(SmsConn sms, SmPointer, char* previousId) {
  std::free(previousId);
  char* id = SmsGenerateClientID(sms);
  const Status status = SmsRegisterClientReply(sms, id);
  std::free(id);
  Say("register");
  // A client that joins a session is asked to save its state once, without a shutdown.
  SmsSaveYourself(sms, SmSaveLocal, False, SmInteractStyleNone, False);
  return status;
}

// Every interaction request is granted at once.
void OnInteractRequest(SmsConn sms, SmPointer, int) {
  Say("interact-request");
  SmsInteract(sms);
}

// Only a cancelling answer is passed on, and it goes to every client in gClients, not just the one
// that answered.
void OnInteractDone(SmsConn, SmPointer, Bool cancelShutdown) {
  Say(std::string("interact-done cancel=") + (cancelShutdown ? "1" : "0"));
  if (!cancelShutdown) return;
  for (Client& client : gClients) SmsShutdownCancelled(client.sms);
  Say("shutdown-cancelled");
}

// Client requests to save are accepted and ignored; they are registered only so that their mask
// bits are set.
void OnSaveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
void OnSaveYourselfPhase2Request(SmsConn, SmPointer) {}

void OnSaveYourselfDone(SmsConn, SmPointer, Bool success) {
  Say(std::string("save-yourself-done success=") + (success ? "1" : "0"));
}

// The reasons are freed unread. The entry is dropped only if its SMS connection is still listed.
void OnCloseConnection(SmsConn sms, SmPointer, int count, char** reasons) {
  SmFreeReasons(count, reasons);
  Say("close");
  if (Client* client = ClientOf(sms)) Drop(client->ice);
}

// Properties are never stored. The arrays libSM hands over are freed here, so each call must free
// them.
void OnSetProperties(SmsConn, SmPointer, int count, SmProp** properties) {
  for (int i = 0; i < count; ++i) SmFreeProperty(properties[i]);
  std::free(properties);
}

void OnDeleteProperties(SmsConn, SmPointer, int count, char** names) {
  for (int i = 0; i < count; ++i) std::free(names[i]);
  std::free(names);
}

// Always answers with an empty property list.
void OnGetProperties(SmsConn sms, SmPointer) { SmsReturnProperties(sms, 0, nullptr); }

// Pairs this SMS connection with the entry Accept added for the same ICE connection. The mask
// names all ten callbacks set below.
Status OnNewClient(SmsConn sms, SmPointer, unsigned long* mask, SmsCallbacks* callbacks, char**) {
  IceConn ice = SmsGetIceConnection(sms);
  for (Client& client : gClients) {
    if (client.ice == ice) client.sms = sms;
  }
  *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
          SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
          SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
          SmsGetPropertiesProcMask;
  callbacks->register_client.callback = OnRegisterClient;
  callbacks->interact_request.callback = OnInteractRequest;
  callbacks->interact_done.callback = OnInteractDone;
  callbacks->save_yourself_request.callback = OnSaveYourselfRequest;
  callbacks->save_yourself_phase2_request.callback = OnSaveYourselfPhase2Request;
  callbacks->save_yourself_done.callback = OnSaveYourselfDone;
  callbacks->close_connection.callback = OnCloseConnection;
  callbacks->set_properties.callback = OnSetProperties;
  callbacks->delete_properties.callback = OnDeleteProperties;
  callbacks->get_properties.callback = OnGetProperties;
  return 1;
}

// Only local sockets are listened on, so any client that reaches us is on this machine.
Bool AnyLocalHost(char*) { return True; }

// Runs the ICE connection setup to the end here, blocking the loop, and drops the connection
// unless it ends accepted.
void Accept(IceListenObj listener) {
  IceAcceptStatus status;
  IceConn ice = IceAcceptConnection(listener, &status);
  if (ice == nullptr) return;
  gClients.push_back(Client{ice, nullptr});
  while (IceConnectionStatus(ice) == IceConnectPending) {
    if (IceProcessMessages(ice, nullptr, nullptr) == IceProcessMessagesIOError) break;
  }
  if (IceConnectionStatus(ice) != IceConnectAccepted) Drop(ice);
}

}  // namespace

int main() {
  _IceTransNoListen("tcp");
  char error[256] = "";
  if (!SmsInitialize("exitwatch-tests", "1", OnNewClient, nullptr, AnyLocalHost, sizeof error, error)) {
    std::fprintf(stderr, "session manager: %s\n", error);
    return 1;
  }
  int count = 0;
  IceListenObj* listeners = nullptr;
  // Zero listeners is treated as a failure too, since nothing could ever connect.
  if (!IceListenForConnections(&count, &listeners, sizeof error, error) || count == 0) {
    std::fprintf(stderr, "session manager: cannot listen: %s\n", error);
    return 1;
  }
  for (int i = 0; i < count; ++i) IceSetHostBasedAuthProc(listeners[i], AnyLocalHost);
  char* ids = IceComposeNetworkIdList(count, listeners);
  // Tests read this first line to learn the address to put in their environment.
  Say(std::string("SESSION_MANAGER=") + ids);
  std::free(ids);

  std::string input;
  bool running = true;
  while (running) {
    // Layout: index 0 is stdin, 1 to count are the listeners, and the clients follow in the order
    // of the copy below.
    std::vector<pollfd> fds;
    fds.push_back({STDIN_FILENO, POLLIN, 0});
    for (int i = 0; i < count; ++i) fds.push_back({IceGetListenConnectionNumber(listeners[i]), POLLIN, 0});
    // A copy, because Accept and the callbacks run during message processing change gClients while
    // these fds are handled.
    const std::vector<Client> clients = gClients;
    for (const Client& client : clients) fds.push_back({IceConnectionNumber(client.ice), POLLIN, 0});
    // A failed poll, for example one interrupted by a signal, simply polls again.
    if (poll(fds.data(), fds.size(), -1) < 0) continue;

    for (int i = 0; i < count; ++i) {
      if (fds[1 + static_cast<size_t>(i)].revents & POLLIN) Accept(listeners[i]);
    }
    for (size_t k = 0; k < clients.size(); ++k) {
      if (!(fds[1 + static_cast<size_t>(count) + k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      // A callback run for an earlier client may already have dropped this one, so it is checked
      // before use.
      const bool stillThere = std::any_of(gClients.begin(), gClients.end(),
                                          [&](const Client& c) { return c.ice == clients[k].ice; });
      if (stillThere && IceProcessMessages(clients[k].ice, nullptr, nullptr) == IceProcessMessagesIOError) {
        Drop(clients[k].ice);
        Say("gone");
      }
    }
    if (fds[0].revents & (POLLIN | POLLHUP)) {
      char buffer[256];
      const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      // End of input or a read error ends the manager; the clients are dropped after the loop.
      if (n <= 0) {
        running = false;
        continue;
      }
      input.append(buffer, static_cast<size_t>(n));
      // Only complete lines are taken; a partial line waits in input for the next read. Unknown
      // commands do nothing.
      for (size_t end; (end = input.find('\n')) != std::string::npos; input.erase(0, end + 1)) {
        const std::string command = input.substr(0, end);
        for (Client& client : gClients) {
          if (client.sms == nullptr) continue;
          // shutdown=True with any interaction style, so clients may ask the user and then cancel.
          if (command == "shutdown") SmsSaveYourself(client.sms, SmSaveLocal, True, SmInteractStyleAny, False);
          if (command == "die") SmsDie(client.sms);
        }
      }
    }
  }
  while (!gClients.empty()) Drop(gClients.front().ice);
  IceFreeListenObjs(count, listeners);
  return 0;
}
