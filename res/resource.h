// Every template, icon and control number of the program. Shared by the resource
// script and the window code, so it holds only #defines.
#pragma once

// Icon group
#define IDI_MAIN 102

// Dialog templates
#define IDD_MAIN 9
#define IDD_ABOUT 103
#define IDD_TIME_STAMP 104
#define IDD_ADDRESS_CALCULATOR 105
#define IDD_SECTION_VIEWER 106
#define IDD_IMPORT_VIEWER 107
#define IDD_TASK_MANAGER 108
#define IDD_EXPORT_VIEWER 109
#define IDD_OPTIONAL_HEADER_VIEWER 110
#define IDD_FILE_HEADER_VIEWER 111
#define IDD_TABLE_VIEWER 112
#define IDD_FINGERPRINT_VIEWER 113
#define IDD_RESOURCE_VIEWER 114
#define IDD_HEX_VIEWER 116
#define IDD_STRING_VIEWER 120
#define IDD_MODULE_COMPARISON 125

// Main window (9): the sixteen value fields, 1001 + the field's index
#define IDC_FIELD_ENTRY_POINT 1001
#define IDC_FIELD_IMAGE_BASE 1002
#define IDC_FIELD_SIZE_OF_IMAGE 1003
#define IDC_FIELD_BASE_OF_CODE 1004
#define IDC_FIELD_BASE_OF_DATA 1005
#define IDC_FIELD_SECTION_ALIGNMENT 1006
#define IDC_FIELD_FILE_ALIGNMENT 1007
#define IDC_FIELD_MAGIC 1008
#define IDC_FIELD_SUBSYSTEM 1009
#define IDC_FIELD_NUMBER_OF_SECTIONS 1010
#define IDC_FIELD_TIME_DATE_STAMP 1011
#define IDC_FIELD_SIZE_OF_HEADERS 1012
#define IDC_FIELD_CHARACTERISTICS 1013
#define IDC_FIELD_CHECKSUM 1014
#define IDC_FIELD_SIZE_OF_OPTIONAL_HEADER 1015
#define IDC_FIELD_NUMBER_OF_RVA_AND_SIZES 1016
#define IDC_FIELD_FIRST IDC_FIELD_ENTRY_POINT
#define IDC_FIELD_LAST IDC_FIELD_NUMBER_OF_RVA_AND_SIZES
// Main window: the notes after the sixteen values, 1068 + the note's index
#define IDC_NOTE_RUNTIME 1068
#define IDC_NOTE_TIME_STAMP 1069
#define IDC_NOTE_FIRST IDC_NOTE_RUNTIME
#define IDC_NOTE_LAST IDC_NOTE_TIME_STAMP
// Main window buttons
#define IDC_MAIN_DETAIL_SUBSYSTEM 1017
#define IDC_MAIN_DETAIL_CHARACTERISTICS 1018
#define IDC_MAIN_OPEN 1019
#define IDC_MAIN_OK 1020
#define IDC_MAIN_EXPORTS 1021
#define IDC_MAIN_SECTIONS 1022
#define IDC_MAIN_TASK_MANAGER 1023
#define IDC_MAIN_ADDRESS_CALCULATOR 1024
#define IDC_MAIN_TIME_STAMP 1025
#define IDC_MAIN_IMPORTS 1026
#define IDC_MAIN_ABOUT 1027
#define IDC_MAIN_FINGERPRINTS 1058
#define IDC_MAIN_RESOURCES 1059
#define IDC_MAIN_HEX_VIEW 1090
#define IDC_MAIN_STRINGS 1100

// About box (103)
#define IDC_ABOUT_MAIL_LINK 1021
#define IDC_ABOUT_WEB_LINK 1022

// Time stamp converter (104)
#define IDC_STAMP_ENCODE_RADIO 1023
#define IDC_STAMP_DECODE_RADIO 1024
#define IDC_STAMP_FIELD 1025
#define IDC_STAMP_DATE_PICKER 1026
#define IDC_STAMP_TIME_FIELD 1027
#define IDC_STAMP_COPY_AND_CLOSE 1029
#define IDC_STAMP_NOTE 1065

// Address calculator (105)
#define IDC_CALC_VA_RADIO 1030
#define IDC_CALC_RVA_RADIO 1031
#define IDC_CALC_OFFSET_RADIO 1032
#define IDC_CALC_VA 1033
#define IDC_CALC_RVA 1034
#define IDC_CALC_OFFSET 1035
#define IDC_CALC_LOCATION 1036
#define IDC_CALC_CONVERT 1037
#define IDC_CALC_CLOSE 1038

// Section table viewer (106)
#define IDC_SECTION_LIST 1039

// Import table viewer (107)
#define IDC_IMPORT_LOWER_LIST 1040
#define IDC_IMPORT_UPPER_LIST 1041

// Task manager (108)
#define IDC_PROCESS_LIST 1041
#define IDC_MODULE_LIST 1042

// Export table viewer (109)
#define IDC_EXPORT_OFFSET 1043
#define IDC_EXPORT_CHARACTERISTICS 1044
#define IDC_EXPORT_BASE 1045
#define IDC_EXPORT_NAME 1046
#define IDC_EXPORT_NUMBER_OF_FUNCTIONS 1047
#define IDC_EXPORT_NUMBER_OF_NAMES 1048
#define IDC_EXPORT_ADDRESS_OF_FUNCTIONS 1049
#define IDC_EXPORT_ADDRESS_OF_NAME_ORDINALS 1050
#define IDC_EXPORT_NAME_STRING 1051
#define IDC_EXPORT_ADDRESS_OF_NAMES 1052
#define IDC_EXPORT_LIST 1053

// Optional header viewer (110), the Detail beside 子系统: its fields, then the data
// directories under their heading
#define IDC_OPTIONAL_HEADER_LIST 1054
#define IDC_DIRECTORY_LIST 1055
#define IDC_DIRECTORY_HEADING 1085
// What a double-click or Enter on the focused directory's row opens
#define IDC_DIRECTORY_STATUS 1086
// File header viewer (111), the Detail beside 特征值
#define IDC_FILE_HEADER_LIST 1056
// The generic table window (112), for a table of the registry without a window of its own
#define IDC_TABLE_LIST 1057

// The fingerprint window (113): one list per fingerprint table, in the registry's order
#define IDC_FINGERPRINT_FILE_HASHES 1060
#define IDC_FINGERPRINT_IMPHASH 1061
#define IDC_FINGERPRINT_CHECKSUM 1062
#define IDC_FINGERPRINT_OVERLAY 1063
#define IDC_FINGERPRINT_ENTROPY 1064
#define IDC_FINGERPRINT_RICH_HEADER 1065
#define IDC_FINGERPRINT_AUTHENTICODE 1066
#define IDC_FINGERPRINT_ANOMALIES 1067
#define IDC_FINGERPRINT_FIRST IDC_FINGERPRINT_FILE_HASHES
#define IDC_FINGERPRINT_LAST IDC_FINGERPRINT_ANOMALIES
// The heading of each list, in the same order
#define IDC_FINGERPRINT_HEADING_FIRST 1077
#define IDC_FINGERPRINT_HEADING_LAST 1084
// The resource viewer (114): the tree, the selected entry's fields, its rows, its text or
// bytes, its icon with the image's size, and the buttons that save its bytes and show them
// in the hex view
#define IDC_RESOURCE_TREE 1070
#define IDC_RESOURCE_FIELDS 1071
#define IDC_RESOURCE_ROWS 1072
#define IDC_RESOURCE_TEXT 1073
#define IDC_RESOURCE_ICON 1074
#define IDC_RESOURCE_SAVE 1075
#define IDC_RESOURCE_IMAGE_SIZE 1076
#define IDC_RESOURCE_HEX_VIEW 1087
// The hex view window (116): 转到's kind of address, field and button, 另存为..., the
// bytes, and the two status lines (the caret's byte, the selection)
#define IDC_HEX_OFFSET_RADIO 1091
#define IDC_HEX_RVA_RADIO 1092
#define IDC_HEX_VA_RADIO 1093
#define IDC_HEX_ADDRESS 1094
#define IDC_HEX_GOTO 1095
#define IDC_HEX_SAVE 1096
#define IDC_HEX_VIEW 1097
#define IDC_HEX_STATUS 1098
#define IDC_HEX_SELECTION 1099
// The strings window (120): the rule's controls over the list, and the count so far
#define IDC_STRING_LIST 1101
#define IDC_STRING_MIN_LENGTH 1102
#define IDC_STRING_MIN_LENGTH_SPIN 1103
#define IDC_STRING_UTF16_UNICODE 1104
#define IDC_STRING_UTF8 1105
#define IDC_STRING_STATUS 1106
// The comparison of a module with its file (125): the counts under its list (1057)
#define IDC_COMPARISON_COUNTS 1121
