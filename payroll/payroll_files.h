#pragma once
// File numbers of the payroll package's catalogue and the field numbers of
// its code, transaction and history files (the employee master's fields are
// in payroll/employee_fields.h).

constexpr int kFileEmployeeMaster = 1;
constexpr int kFileEmployeeNumberIndex = 2;
constexpr int kFileEmployeeNameIndex = 3;
constexpr int kFileEmployeeSocialIndex = 4;
constexpr int kFilePayTypes = 5;
constexpr int kFileDeductionCodes = 6;
constexpr int kFileSettings = 7;
constexpr int kFilePostingLog = 8;
constexpr int kFileWorkCompUnion = 9;
constexpr int kFileWorkCompUnionIndex = 10;
constexpr int kFileCostCenterJob = 11;
constexpr int kFileCostCenterJobIndex = 12;
constexpr int kFileTransactionHeaders = 13;
constexpr int kFileTransactionLines = 14;
constexpr int kFileTransactionDateIndex = 15;
constexpr int kFileDeductionHistory = 16;
constexpr int kFileEarningsHistory = 17;
constexpr int kFileChangeLog = 18;
constexpr int kPayrollFileCount = 18;

// Chain fields shared by the chained files.
constexpr int kFieldOwner = 5;
constexpr int kFieldNext = 6;
constexpr int kFieldPrevious = 7;

// Pay type record (file 5).
constexpr int kFieldPayTypeDescription = 108;
constexpr int kFieldPayTypeUnitsAreHours = 113;
constexpr int kFieldPayTypeNoWcWages = 116;
constexpr int kFieldPayTypeMtdHours = 131;  // MTD 131-135, QTD 136-140, YTD 141-145
constexpr int kFieldPayTypeQtdHours = 136;
constexpr int kFieldPayTypeYtdHours = 141;
// Within a period of a pay type or of earnings history: hours, days, weeks,
// amount, units.
constexpr int kTotalsOffsetHours = 0;
constexpr int kTotalsOffsetDays = 1;
constexpr int kTotalsOffsetWeeks = 2;
constexpr int kTotalsOffsetAmount = 3;
constexpr int kTotalsOffsetUnits = 4;
constexpr int kFieldPayTypeHourly = 146;
constexpr int kFieldPayTypeHoursCategory = 327;
constexpr int kFieldPayTypeKind = 358;

// Deduction code record (file 6).
constexpr int kFieldDeductionDescription = 150;
constexpr int kFieldDeductionMtdAmount = 151;  // 151-156: MTD, QTD, YTD amount and second amount
constexpr int kFieldDeductionQtdAmount = 153;
constexpr int kFieldDeductionYtdAmount = 155;
// The second amount follows the amount of each period.
constexpr int kOffsetSecondAmount = 1;
constexpr int kFieldDeductionStateCode = 331;
constexpr int kFieldDeductionLocalCode = 332;
constexpr int kFieldDeductionTaxKind = 333;

// Work compensation or union record (file 9).
constexpr int kFieldCodeKey = 49;  // work compensation code, or "~~~%03d" of a union
constexpr int kFieldCodeDescription = 242;
constexpr int kFieldCodeDeduction = 259;
constexpr int kFieldCodeMtdWcWages = 90;  // work compensation records only
constexpr int kFieldCodeQtdWcWages = 97;
constexpr int kFieldCodeYtdWcWages = 104;
constexpr int kFieldCodeMtdPay = 93;
constexpr int kFieldCodeQtdPay = 100;
constexpr int kFieldCodeYtdPay = 107;
// Each period: hours, then days worked, deduction amount, second amount.
constexpr int kFieldCodeMtdHours = 247;
constexpr int kFieldCodeQtdHours = 251;
constexpr int kFieldCodeYtdHours = 255;
constexpr int kCodeOffsetHours = 0;
constexpr int kCodeOffsetDays = 1;
constexpr int kCodeOffsetDeduction = 2;
constexpr int kCodeOffsetDeductionSecond = 3;

// Cost center or job record (file 11): key field 48, history links 8 to 11.
// The programs read and write it in group 1.
constexpr int kCostCenterGroup = 1;
constexpr int kFieldCostCenterDescription = 243;
constexpr int kFieldJobCode = 281;

// Settings record (file 7): the quick-edit table, 11 bytes per console.
constexpr int kFieldQuickEditTable1 = 347;
constexpr int kFieldQuickEditTable2 = 348;
constexpr int kFieldQuickEditTable3 = 349;

// Transaction header (file 13).
constexpr int kFieldHeaderEmployee = 5;
constexpr int kFieldHeaderFirstEarning = 8;
constexpr int kFieldHeaderFirstDeduction = 10;
// Copied from the employee: the second key part of file 15.
constexpr int kFieldHeaderEmployeeNumber = 16;
constexpr int kFieldHeaderRegularHours = 264;
constexpr int kFieldHeaderOvertimeHours = 265;
constexpr int kFieldHeaderPremiumHours = 266;
constexpr int kFieldHeaderPaidDate = 267;
constexpr int kFieldHeaderIncome = 268;
constexpr int kFieldHeaderDeposit = 270;
constexpr int kFieldHeaderWeeks = 272;
constexpr int kFieldHeaderDays = 273;
constexpr int kFieldHeaderTips = 274;
constexpr int kFieldHeaderTransactionDate = 275;
constexpr int kFieldHeaderCostCenterText = 276;
constexpr int kFieldHeaderPostable = 277;
constexpr int kFieldPostingStatus = 278;  // header and line

// Posting status of a header (field 278).
constexpr int kHeaderNew = 0;
constexpr int kHeaderTotalsPosted = 1;
constexpr int kHeaderPosted = 2;

// Transaction line (file 14).
constexpr int kFieldLineCostCenter = 48;
constexpr int kFieldLineWorkComp = 49;
constexpr int kFieldLineCode = 280;
constexpr int kFieldLineJob = 281;
constexpr int kFieldLineRegularHours = 283;
constexpr int kFieldLineOvertimeHours = 284;
constexpr int kFieldLineHours = 285;
constexpr int kFieldLineRate = 286;
constexpr int kFieldLineRateKind = 287;
constexpr int kFieldLineUnits = 288;
constexpr int kFieldLineUnitRate = 289;
constexpr int kFieldLineUnion = 290;
constexpr int kFieldLineDeductionAmount = 291;
constexpr int kFieldLineDeductionSecond = 292;
constexpr int kFieldLineWorkDate = 325;
constexpr int kFieldLineRateAdjusted = 400;
constexpr int kFieldLineJobCostLink = 404;
constexpr int kFieldLineJobCostTaken = 405;

// Posting stage of a line (field 278): the last step done.
constexpr int kStageCodeTotals = 1;
constexpr int kStageEmployeeHistory = 2;
constexpr int kStageJobHistory = 3;
constexpr int kStageCostCenterHistory = 4;
constexpr int kStageWorkComp = 5;
constexpr int kStageUnion = 6;
// Set outside the payroll programs: the line's header is kept by clear.
constexpr int kStageHeldOutside = 8;

// Line field 287 "Y": the amount is hours x rate; "T": the units carry the
// line's hours. Pay type field 113 "T": the units are hours in decimal form.
constexpr char kRateByHours[] = "Y";
constexpr char kUnitsAreHours[] = "T";

// Deduction history (file 16).
constexpr int kFieldHistoryCostCenter = 48;
constexpr int kFieldHistoryWorkComp = 49;
constexpr int kFieldHistoryUnion = 290;
constexpr int kFieldDeductionHistoryCode = 294;
constexpr int kFieldDeductionHistoryMtd = 295;  // 295-300
constexpr int kFieldDeductionHistoryQtd = 297;
constexpr int kFieldDeductionHistoryYtd = 299;
constexpr int kFieldDeductionHistoryOwnerFile = 304;

// Earnings history (file 17).
constexpr int kFieldEarningsHistoryOwnerFile = 308;
constexpr int kFieldEarningsHistoryPayType = 309;
constexpr int kFieldEarningsHistoryMtdHours = 310;  // 310-314 MTD, 315-319 QTD, 320-324 YTD
constexpr int kFieldEarningsHistoryQtdHours = 315;
constexpr int kFieldEarningsHistoryYtdHours = 320;

// Owner file of a history record.
constexpr int kOwnerEmployee = 1;
constexpr int kOwnerCostCenter = 11;

// The history key that orders a chain: code (2, high byte first), cost
// center as read (9), work compensation code as read (7), union, 0.
constexpr int kHistoryKeyLength = 20;
