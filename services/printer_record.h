#pragma once
// The printer records of the configuration file UTCONFIG.DAT: record
// kFirstPrinterRecord + printer number, of the station records' size
// (services/station_record.h). The configuration compiler writes them and
// the print destination reads them.
//
// offset size     meaning
//      0 25       description, NUL-terminated (not used in printing)
//     25 10 x 15  start strings of modes 0-9 (mode 0 = compressed), each
//                 NUL-terminated within its 15 bytes
//    175 10 x 15  end strings of modes 0-9
//    325 485      not used
constexpr int kFirstPrinterRecord = 33;
constexpr int kPrinterDescription = 0;
constexpr int kPrinterDescriptionSize = 25;
constexpr int kPrinterStartStrings = 25;
constexpr int kPrinterEndStrings = 175;
constexpr int kPrinterModes = 10;       // modes 0 (compressed) to 9
constexpr int kPrinterStringSize = 15;  // each control string, NUL-terminated within

// The offsets of mode `mode`'s start and end strings in a printer record.
constexpr int printer_start_string(int mode) {
  return kPrinterStartStrings + mode * kPrinterStringSize;
}
constexpr int printer_end_string(int mode) {
  return kPrinterEndStrings + mode * kPrinterStringSize;
}

static_assert(printer_start_string(kPrinterModes) == kPrinterEndStrings);
