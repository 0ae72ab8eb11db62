#include "tools/field_labels.h"

#include <map>
#include <utility>

#include "payroll/employee_fields.h"
#include "payroll/payroll_files.h"
#include "services/fixed_text.h"

namespace {

using Labels = std::map<int, const char*>;

const Labels kHeaderLabels = {
    {1, "Next Free"}, {2, "Records In Use"}, {3, "Capacity"}, {4, "Highest Record"}};

const Labels kControlLabels = {{18, "Amount Decimals"},   {29, "Total Decimals"},
                               {19, "Units Decimals"},    {20, "Days Decimals"},
                               {24, "Hours Per Day"},     {25, "Hours Per Week"},
                               {26, "Hours Stored H.MM"}, {27, "Hours Shown H:MM"},
                               {28, "Minimum Wage"},      {370, "Listed Deductions Off Gross"}};

const Labels kEmployeeLinks = {{8, "First Deduction History"}, {9, "Last Deduction History"},
                               {10, "First Earnings History"}, {11, "Last Earnings History"},
                               {334, "First Transaction"},     {335, "Last Transaction"}};

const std::map<int, Labels> kFileLabels = {
    {kFilePayTypes, {{108, "Description"}, {113, "Units Are Hours"}, {116, "No W.C. Wages"},
                     {131, "MTD Hours"},   {132, "MTD Days"},        {133, "MTD Weeks"},
                     {134, "MTD Amount"},  {135, "MTD Units"},       {136, "QTD Hours"},
                     {137, "QTD Days"},    {138, "QTD Weeks"},       {139, "QTD Amount"},
                     {140, "QTD Units"},   {141, "YTD Hours"},       {142, "YTD Days"},
                     {143, "YTD Weeks"},   {144, "YTD Amount"},      {145, "YTD Units"},
                     {146, "Hourly"},      {327, "Hours Category"},  {358, "Pay Type Kind"}}},
    {kFileDeductionCodes,
     {{150, "Description"},
      {151, "MTD Amount"},
      {152, "MTD Second Amount"},
      {153, "QTD Amount"},
      {154, "QTD Second Amount"},
      {155, "YTD Amount"},
      {156, "YTD Second Amount"},
      {331, "State Code"},
      {332, "Local Code"},
      {333, "Tax Kind"}}},
    {kFileSettings,
     {{347, "Quick Edit Table 1"}, {348, "Quick Edit Table 2"}, {349, "Quick Edit Table 3"}}},
    {kFileChangeLog, {{410, "Change Log Entry"}, {411, "Running Checksum"}}},
    {kFileWorkCompUnion,
     {{49, "Code"},
      {242, "Description"},
      {90, "MTD W.C. Wages"},
      {97, "QTD W.C. Wages"},
      {104, "YTD W.C. Wages"},
      {93, "MTD Pay"},
      {100, "QTD Pay"},
      {107, "YTD Pay"},
      {247, "MTD Hours"},
      {248, "MTD Days"},
      {249, "MTD Deduction"},
      {250, "MTD Deduction 2"},
      {251, "QTD Hours"},
      {252, "QTD Days"},
      {253, "QTD Deduction"},
      {254, "QTD Deduction 2"},
      {255, "YTD Hours"},
      {256, "YTD Days"},
      {257, "YTD Deduction"},
      {258, "YTD Deduction 2"},
      {259, "Deduction Code"}}},
    {kFileCostCenterJob,
     {{48, "Code"},
      {243, "Description"},
      {8, "First Deduction History"},
      {9, "Last Deduction History"},
      {10, "First Earnings History"},
      {11, "Last Earnings History"},
      {281, "Job Code"}}},
    {kFileTransactionHeaders,
     {{5, "Employee Record"},
      {6, "Next Header"},
      {7, "Previous Header"},
      {8, "First Earnings Line"},
      {10, "First Deduction Line"},
      {16, "Employee Number"},
      {264, "Regular Hours"},
      {265, "Overtime Hours"},
      {266, "Premium Hours"},
      {267, "Paid Date"},
      {268, "Income"},
      {270, "Direct Deposit"},
      {272, "Weeks"},
      {273, "Days"},
      {274, "Tips"},
      {275, "Transaction Date"},
      {276, "Cost Center"},
      {277, "May Be Posted"},
      {278, "Posting Status"}}},
    {kFileTransactionLines, {{6, "Next Line"},
                             {48, "Cost Center"},
                             {49, "Work. Comp. Code"},
                             {278, "Posting Stage"},
                             {280, "Code"},
                             {281, "Job"},
                             {283, "Regular Hours"},
                             {284, "Overtime Hours"},
                             {285, "Hours"},
                             {286, "Rate"},
                             {287, "Rate Kind"},
                             {288, "Units"},
                             {289, "Unit Rate"},
                             {290, "Union Number"},
                             {291, "Deduction Amount"},
                             {292, "Deduction Second"},
                             {325, "Work Date"},
                             {400, "Rate Adjusted"},
                             {404, "Job Cost Link"},
                             {405, "Job Cost Taken"}}},
    {kFileDeductionHistory,
     {{5, "Owner Record"},
      {6, "Next"},
      {7, "Previous"},
      {48, "Cost Center"},
      {290, "Union Number"},
      {294, "Deduction Code"},
      {295, "MTD Amount"},
      {296, "MTD Second Amount"},
      {297, "QTD Amount"},
      {298, "QTD Second Amount"},
      {299, "YTD Amount"},
      {300, "YTD Second Amount"},
      {304, "Owner File"}}},
    {kFileEarningsHistory,
     {{5, "Owner Record"},      {6, "Next"},           {7, "Previous"},     {48, "Cost Center"},
      {49, "Work. Comp. Code"}, {290, "Union Number"}, {308, "Owner File"}, {309, "Pay Type"},
      {310, "MTD Hours"},       {311, "MTD Days"},     {312, "MTD Weeks"},  {313, "MTD Amount"},
      {314, "MTD Units"},       {315, "QTD Hours"},    {316, "QTD Days"},   {317, "QTD Weeks"},
      {318, "QTD Amount"},      {319, "QTD Units"},    {320, "YTD Hours"},  {321, "YTD Days"},
      {322, "YTD Weeks"},       {323, "YTD Amount"},   {324, "YTD Units"}}},
};

std::string from(const Labels& labels, int field) {
  auto it = labels.find(field);
  return it == labels.end() ? std::string() : std::string(it->second);
}

}  // namespace

std::string field_label(int file, int group, int field) {
  if (group == 1 && field >= 1 && field <= 4 && file != kFileCostCenterJob)
    return from(kHeaderLabels, field);
  if (file == kFileEmployeeMaster) {
    if (group == 1) {
      if (field >= kFieldGrossDeductionFirst && field <= kFieldGrossDeductionLast)
        return "Listed Deduction Pair";
      return from(kControlLabels, field);
    }
    for (const auto& f : kEmployeeFields) {
      if (f.field == field) return trim_text(reinterpret_cast<const uint8_t*>(f.label), 18);
    }
    return from(kEmployeeLinks, field);
  }
  auto it = kFileLabels.find(file);
  return it == kFileLabels.end() ? std::string() : from(it->second, field);
}
