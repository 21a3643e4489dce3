#pragma once

// Identifiers of the Health page, the tab after frmMain's four panels. The
// three warnings repeat one family of controls 40 identifiers apart (leak,
// low battery, receiver lost); the per-tire members are indexed by tire
// position n (1..5): first + n - 1. The receiver has one message, the first.

#define IDD_HEALTH_PAGE 111
#define IDC_HEALTH_PAGE 1016 /* the page as a child window of frmMain */

#define IDC_HEALTH_STRIDE 40
#define IDC_LBL_TITLE_HEALTH 1600
#define IDC_FRA_LEAK 1602
#define IDC_CHK_LEAK 1603 /* chkLeak */
#define IDC_LBL_LEAK_MSG1 1611 /* row labels ..1615 */
#define IDC_TXT_LEAK_MSG1 1621 /* txtLeakMsg(1..5): 1621..1625 */
#define IDC_CMD_LEAK_TEST1 1631 /* cmdLeakTest(1..5): 1631..1635 */

#define IDC_FRA_LOW_BATTERY 1642
#define IDC_CHK_LOW_BATTERY 1643 /* chkLowBattery */
#define IDC_LBL_LOW_BATTERY_MSG1 1651
#define IDC_TXT_LOW_BATTERY_MSG1 1661 /* txtLowBatteryMsg(1..5) */
#define IDC_CMD_LOW_BATTERY_TEST1 1671 /* cmdLowBatteryTest(1..5) */

#define IDC_FRA_RECEIVER_LOST 1682
#define IDC_CHK_RECEIVER_LOST 1683 /* chkReceiverLost */
#define IDC_LBL_RECEIVER_LOST_MSG 1691
#define IDC_TXT_RECEIVER_LOST_MSG 1701 /* txtReceiverLostMsg */
#define IDC_CMD_RECEIVER_LOST_TEST 1711 /* cmdReceiverLostTest */

#define IDC_FRA_QUIET_PERIOD 1722
#define IDC_LBL_QUIET_MINUTES 1723
#define IDC_TXT_QUIET_MINUTES 1724 /* txtQuietMinutes */
#define IDC_LBL_QUIET_UNIT 1725
#define IDC_FRA_DESC_HEALTH 1732
#define IDC_LBL_DESC_HEALTH 1733
