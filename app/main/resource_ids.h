// Resource and command ids shared by the resource script and the code.
#pragma once

#define IDS_APP_TITLE 103
#define IDS_WINDOW_CLASS 109
#define IDI_APPLICATION_ICON 107
#define IDI_SMALL_ICON 108
#define IDC_ACCELERATORS 109
#define IDD_ABOUT 103

#define IDM_ABOUT 104
#define IDM_EXIT 105

#define IDC_ABOUT_NAME 1003
#define IDC_ABOUT_VERSION 1004
#define IDC_ABOUT_LINE1 1005
#define IDC_ABOUT_LINE2 1006
#define IDC_ABOUT_LINE3 1007
