// MainWindow's design as data: the menus in item order with their design captions.
#include "design/main_window_design.h"

#include "design/menu_items.h"

namespace design {

platform::MainWindowDesign MakeMainWindowDesign(int screenWidth, int screenHeight) {
  platform::MainWindowDesign design;
  design.title = kMainWindowTitle;
  design.width = kMainWindowWidth;
  design.height = kMainWindowHeight;
  // On a 1920 by 1080 screen this gives left (1920-1910)/2 = 5 and top (1080-980)/2 = 50; a screen
  // narrower than the window gives a negative left, such as -272 for a width of 1366.
  design.left = (screenWidth - kMainWindowWidth) / 2;
  design.top = (screenHeight - kMainWindowHeight) / 2;
  design.visible = true;

  platform::MenuDesign mainMenu;
  mainMenu.caption = kMainMenuCaption;
  // Of the two menus, only this one sets the tray flag.
  mainMenu.alsoTrayMenu = true;
  // Each entry pairs a command with its design caption; the caption picked here, such as the On or
  // Off form, is the state the item starts in.
  mainMenu.items = {
      {kCommandWindowOnTop, kWindowOnTopOff},
      {kCommandExitCameraView, kCameraViewOff},
      {kCommandHomeHotkey, kHomeHotkeyOff},
      {kCommandF2Hotkey, kF2HotkeyOff},
      {kCommandAutomaticHandling, kAutomaticHandlingOn},
      {kCommandGateWatch, kGateWatchOn},
      {kCommandAutoMonitorPage, kAutoMonitorPageOn},
      {kCommandAutoStart, kAutoStartOff},
      {kCommandBackToLogin, kBackToLogin},
      {kCommandFileDownload, kFileDownloadOff},
      {kCommandClearCache, kClearCache},
      {kCommandNetworkType, kNetworkIntranet},
      // Only offered while the extranet is used.
      {kCommandBackToExtranetLogin, kBackToExtranetLogin, false},
      {kCommandExit, kExit},
  };

  platform::MenuDesign recordsMenu;
  recordsMenu.caption = kRecordsMenuCaption;
  recordsMenu.items = {
      {kCommandViewNoEntryRecords, kViewNoEntryRecords},
      {kCommandViewFeeDueRecords, kViewFeeDueRecords},
      {kCommandClearRecords, kClearRecords},
      {kCommandHelp, kHelp},
      {kCommandOfficialSite, kOfficialSite},
  };

  // The main menu comes first, then the records menu; both locals are copied into the design.
  design.menus = {mainMenu, recordsMenu};
  design.parkingPane = {{0, 0, kPaneWidth, kPaneHeight}, true};
  design.cameraPane = {{0, 0, kPaneWidth, kPaneHeight}, false};
  return design;
}

}  // namespace design
