#pragma once

// Identifiers of frmMain's resources and controls, shared by the resource script
// and the code. A family of controls indexed by tire position n (1..5) has the
// identifier of its first member plus n - 1; the three limit panels repeat one
// layout 100 identifiers apart.

#define IDD_FRM_MAIN 100
#define IDD_PIC_CONTAINER1 101 /* picContainer(1..4): 101..104 */

/* The window */
#define IDC_TAB_STRIP 1000
#define IDC_CMD_KEYBOARD 1001
#define IDC_CMD_OK 1002
#define IDC_CMD_EXIT 1003
#define IDC_CMD_APPLY 1004
#define IDC_PIC_CONTAINER1 1011 /* the panels as child windows: 1011..1014 */
#define IDT_TMR_LEARNING 1 /* the learning timer of the window */

/* Panel 1, general settings */
#define IDC_LBL_TITLE_GS 1100
#define IDC_FRA_LEARN 1102
#define IDC_CMD_LEARN1 1111 /* ..1115 */
#define IDC_CMD_ABORT 1116
#define IDC_LBL_SENSOR_NUM1 1121 /* ..1125 */
#define IDC_IMG_CAR 1126
#define IDC_FRA_DESC_GS 1132
#define IDC_LBL_DESC_GS 1133
#define IDC_LBL_USB_CONNECT 1134
#define IDC_PIC_ANIMATION 1135
#define IDC_FRA_SENSORS 1142
#define IDC_LBL_SENSOR_LOC1 1151 /* ..1155 */
#define IDC_CBO_SENSOR_LOC1 1161 /* ..1165 */
#define IDC_FRA_UNITS 1172
#define IDC_FRA_PRESSURE 1174
#define IDC_OPT_PRESSURE0 1175 /* optPressure(0..2): 1175..1177 */
#define IDC_FRA_TEMPERATURE 1182
#define IDC_OPT_TEMPERATURE0 1183 /* optTemperature(0..1): 1183..1184 */

/* Panels 2 to 4: minimum pressure, maximum pressure, maximum temperature.
   Panel p's identifier is the panel 2 one plus 100 * (p - 2). */
#define IDC_PANEL_STRIDE 100
#define IDC_LBL_TITLE_MIN_PRES 1200
#define IDC_FRA_THRESHOLDS_MIN_PRES 1202
#define IDC_LBL_LIMIT_MIN_PRES1 1211 /* row labels ..1215 */
#define IDC_TXT_MIN_PRESSURE1 1221 /* txtMinPressure(1..5): 1221..1225 */
#define IDC_LBL_PRESSURE_UM0 1231 /* lblPressureUM(0..4): 1231..1235; (5..9) on panel 3 */
#define IDC_FRA_DESC_MIN_PRES 1242
#define IDC_LBL_DESC_MIN_PRES 1243
#define IDC_FRA_VOICE_MIN_PRES 1252
#define IDC_LBL_MESSAGE_MIN_PRES1 1261 /* row labels ..1265 */
#define IDC_TXT_MIN_PRES_MSG1 1271 /* txtMinPresMsg(1..5): 1271..1275 */
#define IDC_CMD_MIN_PRES_TEST1 1281 /* cmdMinPresTest(1..5): 1281..1285 */

#define IDC_TXT_MAX_PRESSURE1 1321
#define IDC_LBL_PRESSURE_UM5 1331
#define IDC_LBL_DESC_MAX_PRES 1343
#define IDC_TXT_MAX_PRES_MSG1 1371
#define IDC_CMD_MAX_PRES_TEST1 1381

#define IDC_TXT_MAX_TEMPERATURE1 1421
#define IDC_LBL_TEMPERATURE_UM0 1431
#define IDC_LBL_DESC_MAX_TEMP 1443
#define IDC_TXT_MAX_TEMP_MSG1 1471
#define IDC_CMD_MAX_TEMP_TEST1 1481
