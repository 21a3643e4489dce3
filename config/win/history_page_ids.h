#pragma once

// Identifiers of the History page, the tab after frmMain's four panels. The
// per-tire families are indexed by tire position n (1..5): first + n - 1.

#define IDD_HISTORY_PAGE 110
#define IDC_HISTORY_PAGE 1015 /* the page as a child window of frmMain */

#define IDC_OPT_RANGE0 1501 /* last hour, last day, last week: 1501..1503 */
#define IDC_CMD_REFRESH 1505
#define IDC_CMD_OPEN_FOLDER 1506
#define IDC_LBL_PRESSURE_PLOT 1510
#define IDC_PIC_PRESSURE_PLOT 1511
#define IDC_LBL_TEMPERATURE_PLOT 1512
#define IDC_PIC_TEMPERATURE_PLOT 1513
#define IDC_LBL_LEAK_MARKS 1514
#define IDC_LBL_BATTERY_MARKS 1515
#define IDC_PIC_MARKS 1516
#define IDC_LBL_NO_HISTORY 1517
#define IDC_LBL_SKIPPED 1518
#define IDC_PIC_SWATCH1 1521 /* ..1525 */
#define IDC_LBL_LEGEND1 1531 /* ..1535 */
#define IDC_LBL_LATEST1 1541 /* ..1545 */
#define IDC_LBL_RECEIVER 1550
#define IDC_LBL_FUTURE_ROWS 1551
