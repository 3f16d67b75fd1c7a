#!/usr/bin/env python3
"""A loopback HTTPS server for the Windows network tests: https_echo_server.py CERT KEY.

Prints its port on the first line of standard output, then answers one request per
connection until it is ended:
  /to-http?port=N  302 to http://127.0.0.1:N/from-https
  anything else    200 whose body is the exact bytes of the request
"""
import socket
import ssl
import sys
import threading


def read_request(connection):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = connection.recv(4096)
        if not chunk:
            return data
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
    while len(body) < length:
        chunk = connection.recv(4096)
        if not chunk:
            break
        body += chunk
    return head + b"\r\n\r\n" + body


def answer(request):
    target = request.split(b" ", 2)[1] if request.count(b" ") >= 2 else b"/"
    if target.startswith(b"/to-http?port="):
        port = int(target.split(b"=", 1)[1])
        return (b"HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:%d/from-https\r\n"
                b"Content-Length: 0\r\nConnection: close\r\n\r\n" % port)
    return (b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: %d\r\n"
            b"Connection: close\r\n\r\n" % len(request)) + request


def serve(connection, context):
    try:
        with context.wrap_socket(connection, server_side=True) as tls:
            tls.settimeout(10)
            request = read_request(tls)
            if request:
                tls.sendall(answer(request))
    except (OSError, ssl.SSLError, ValueError):
        pass  # a reachability check connects and leaves at once


def main():
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[1], sys.argv[2])
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    print(listener.getsockname()[1], flush=True)
    while True:
        connection, _ = listener.accept()
        threading.Thread(target=serve, args=(connection, context), daemon=True).start()


if __name__ == "__main__":
    main()
