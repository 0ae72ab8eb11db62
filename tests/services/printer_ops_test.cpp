/*
 * Exercises printing end to end: a test writes PRINTERS.CFG into the scratch directory, opens a
 * printer by number or prints without opening one, and reads what reached the target, a plain file
 * or a piped command. The calls work on globals: os_type and printer_max decide which numbers are
 * accepted, and print_device holds the open handle, -1 when there is none. Output is read back
 * after the close.
 */
#include "services/printer_ops.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>

#include "services/fixed_text.h"
#include "services/run_context.h"
#include "tests/services/service_fixture.h"

namespace {

class PrinterTest : public ServiceTest {
 protected:
  // The printer is closed before the base class closes the remaining handles, deletes the
  // directory and resets os_type and printer_max.
  void TearDown() override {
    (void)close_printer();
    ServiceTest::TearDown();
  }
  void configure(const std::string& lines) { write_text_file(path("PRINTERS.CFG"), lines); }
  std::string target(const std::string& name) { return path(name); }
  void print(const std::string& text) {
    EXPECT_EQ(
        file_print(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size())),
        kFopOk);
  }
};

TEST_F(PrinterTest, PrinterNumbersOutsideTheRangeAreRefused) {
  struct Case {
    int os;
    int printer;
    int result;
  };
  configure("LPT1 file:" + target("lpt1.out") + "\nLPT2 file:" + target("lpt2.out") +
            "\nLPT3 file:" + target("lpt3.out") + "\nCOM1 file:" + target("com1.out") +
            "\nCOM2 file:" + target("com2.out") + "\nPRN file:" + target("prn.out") + "\n");
  const Case cases[] = {{kOsPlainDos, 6, kFopNoDevice}, {kOsPlainDos, -1, kFopNoDevice},
                        {kOsPlainDos, 5, kFopOk},       {kOsPlainDos, 0, kFopOk},
                        {kOsNetWare, 4, kFopNoDevice},  {kOsNetWare, 3, kFopOk},
                        {kOsVector7F, 7, kFopOk},       {kOsVector7F, 8, kFopNoDevice}};
  for (const Case& c : cases) {
    os_type = c.os;
    // The limit has to change with os_type: the fixture resets both only after the test, so the
    // previous row's limit would otherwise stay in force.
    printer_max = c.os == kOsNetWare    ? kNetWarePrinterMax
                  : c.os == kOsVector7F ? kVector7FPrinterMax
                                        : kDefaultPrinterMax;
    EXPECT_EQ(file_open_printer(c.printer), c.result) << "os " << c.os << " printer " << c.printer;
    (void)file_close_printer();
  }
}

TEST_F(PrinterTest, DeviceNamesByPrinterNumber) {
  struct Case {
    int printer;
    const char* device;
    int index;
  };
  configure("LPT1 file:" + target("lpt1.out") + "\nLPT3 file:" + target("lpt3.out") +
            "\nCOM2 file:" + target("com2.out") + "\n");
  // 0 and 1 both mean LPT1; from 1 up the index is the number less one, so 5 gives index 4, COM2.
  const Case cases[] = {{0, "LPT1", 0}, {1, "LPT1", 0}, {3, "LPT3", 2}, {5, "COM2", 4}};
  for (const Case& c : cases) {
    ASSERT_EQ(file_open_printer(c.printer), kFopOk) << "printer " << c.printer;
    EXPECT_STREQ(print_device.device_name, c.device) << "printer " << c.printer;
    EXPECT_EQ(print_device.printer_index, c.index) << "printer " << c.printer;
    EXPECT_NE(print_device.handle, -1);
    EXPECT_EQ(file_close_printer(), kFopOk);
    EXPECT_EQ(print_device.handle, -1);
  }
  EXPECT_EQ(file_open_printer(2), kFopNoDevice) << "LPT2 has no line";
}

TEST_F(PrinterTest, BytesGoToTheOpenDevice) {
  configure("COM2 file:" + target("com2.out") + "\n");
  ASSERT_EQ(file_open_printer(5), kFopOk);
  print("first line\r\n");
  print("second\r\n");
  EXPECT_EQ(file_close_printer(), kFopOk);
  EXPECT_EQ(read_text_file(target("com2.out")), "first line\r\nsecond\r\n");
}

TEST_F(PrinterTest, PrintingWithoutAnOpenDeviceUsesPrinterZeroForTheseBytes) {
  configure("LPT1 file:" + target("lpt1.out") + "\n");
  // With no handle open, file_print opens printer 0, writes and closes again, so the handle is
  // back at -1 and the file is complete at once.
  print("once");
  EXPECT_EQ(print_device.handle, -1);
  EXPECT_EQ(read_text_file(target("lpt1.out")), "once");
  configure("");
  const uint8_t x[] = {'x'};
  // The implicit open now finds no line, and file_print reports that with its own code rather than
  // the kFopNoDevice of an explicit open.
  EXPECT_EQ(file_print(x, 1), kFopPrintOpenFailed);
}

TEST_F(PrinterTest, APipeCommandReceivesTheBytesWithoutAShell) {
  // The words are split on blanks; a shell would expand the '*'.
  configure("LPT1 pipe:dd of=" + target("piped*.out") + " status=none\n");
  ASSERT_EQ(file_open_printer(1), kFopOk);
  print("through the pipe");
  EXPECT_EQ(file_close_printer(), kFopOk);
  EXPECT_EQ(read_text_file(target("piped*.out")), "through the pipe");
}

TEST_F(PrinterTest, APrinterThatDoesNotTakeTheJobFailsItsClose) {
  struct Case {
    const char* target;
    int close;
  };
  // true takes the job without reading it; grep reads it all and fails.
  const Case cases[] = {{"pipe:true", kFopOk}, {"pipe:grep -q not-in-the-job", kFopNotAttached}};
  for (const Case& c : cases) {
    configure(std::string("LPT1 ") + c.target + "\n");
    ASSERT_EQ(file_open_printer(1), kFopOk) << c.target;
    print("job");
    // grep finds no match and exits with 1; the close turns that into kFopNotAttached and still
    // gives up the handle.
    EXPECT_EQ(file_close_printer(), c.close) << c.target;
    EXPECT_EQ(print_device.handle, -1);
  }
}

// A command that stops reading and fails fails the write that met its end,
// and says why in its own words; one that ends well having read a part
// wanted no more.
TEST_F(PrinterTest, ACommandThatEndsBeforeTheJobFailsTheWrite) {
  // As in the programs, a pipe without a reader fails the write.
  std::signal(SIGPIPE, SIG_IGN);
  // The script closes its standard input first, so the writer meets a pipe without a reader; its
  // message on standard error is what the failure reason is taken from.
  write_text_file(path("fails.sh"), "#!/bin/sh\nexec 0<&-\necho 'printer on fire' >&2\nexit 3\n");
  write_text_file(path("takes.sh"), "#!/bin/sh\nhead -c 10 >/dev/null\nexit 0\n");
  std::filesystem::permissions(path("fails.sh"), std::filesystem::perms::owner_all);
  std::filesystem::permissions(path("takes.sh"), std::filesystem::perms::owner_all);
  // The job is far larger than a pipe's usual 64 KiB buffer; a short one could fit in it and be
  // accepted before the script ended.
  const std::string job(256 * 1024, 'x');
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(job.data());
  configure("LPT1 pipe:" + path("fails.sh") + "\nLPT2 pipe:" + path("takes.sh") + "\n");
  ASSERT_EQ(file_open_printer(1), kFopOk);
  EXPECT_EQ(file_print(bytes, static_cast<int>(job.size())), kFopNotAttached);
  EXPECT_EQ(print_last_error(), EPIPE);
  EXPECT_EQ(print_failure_reason(), "printer on fire");
  EXPECT_EQ(file_close_printer(), kFopNotAttached);
  ASSERT_EQ(file_open_printer(2), kFopOk);
  // takes.sh reads 10 of the 262144 bytes and exits with 0, so the broken pipe is not an error
  // here.
  EXPECT_EQ(file_print(bytes, static_cast<int>(job.size())), kFopOk);
  EXPECT_EQ(file_close_printer(), kFopOk);
}

TEST_F(PrinterTest, TheJobIsNamedForTheProgramAndItsCompany) {
  RunContext saved = run_context;
  bounded_copy(run_context.prefix, kPrefixSize, "VNPY");
  bounded_copy(run_context.title, kTitleSize, "EMPLOYEE LIST       ");
  bounded_copy(run_context.company, kCompanySize, "01");
  run_context.program_number = 12;
  // %t stays within one word even though the name holds blanks; otherwise tee would receive
  // several file names. The title's trailing blanks are dropped: VNPY, 12, EMPLOYEE LIST and 01
  // give "VNPY12 EMPLOYEE LIST company 01".
  configure("LPT1 pipe:tee " + target("%t.out") + "\n");
  ASSERT_EQ(file_open_printer(1), kFopOk);
  print("listed");
  EXPECT_EQ(file_close_printer(), kFopOk);
  run_context = saved;
  EXPECT_EQ(read_text_file(target("VNPY12 EMPLOYEE LIST company 01.out")), "listed");
}

TEST_F(PrinterTest, AttachedPrintersUseTheStandardHandle) {
  configure("LPT2 file:" + target("lpt2.out") + "\nPRN file:" + target("prn.out") + "\n");
  os_type = kOsConcurrentDos;
  ASSERT_EQ(file_open_printer(2), kFopOk);
  EXPECT_EQ(print_device.handle, kStdPrinterHandle);
  print("attached");
  EXPECT_EQ(file_close_printer(), kFopOk);
  EXPECT_EQ(read_text_file(target("lpt2.out")), "attached");
  // LPT3 has no line; with attached printers that is kFopNotAttached, where plain DOS gives
  // kFopNoDevice.
  EXPECT_EQ(file_open_printer(3), kFopNotAttached);

  os_type = kOsVector7F;
  printer_max = kVector7FPrinterMax;
  ASSERT_EQ(file_open_printer(6), kFopOk);
  EXPECT_STREQ(print_device.device_name, "PRN");
  EXPECT_EQ(print_device.printer_index, 5);
  print("standard");
  EXPECT_EQ(file_close_printer(), kFopOk);
  EXPECT_EQ(read_text_file(target("prn.out")), "standard");
  EXPECT_EQ(file_close(kStdPrinterHandle), kFopOk);
}

TEST_F(PrinterTest, APrintHandleClosedWithTheFilesIsForgotten) {
  // Leaving a program closes every handle; the next program's data file
  // may then get the printer's old handle number.
  configure("LPT1 file:" + target("lpt1.out") + "\n");
  ASSERT_EQ(file_open_printer(1), kFopOk);
  int printer = print_device.handle;
  // Closed through file_close, not file_close_printer, so file_close itself has to notice that
  // this is the printer's handle.
  EXPECT_EQ(file_close(printer), kFopOk);
  EXPECT_EQ(print_device.handle, -1);
  write_text_file(target("DATA.DAT"), "records");
  NameBuffer name(target("DATA.DAT"));
  int data = -1;
  ASSERT_EQ(file_open(name.get(), kModeShared, &data), kFopOk);
  // The test proves something only if the number is reused: then a stale print handle would put
  // the report into DATA.DAT.
  ASSERT_EQ(data, printer) << "the data file takes the freed handle";
  print("report line");
  // Opening again without printing must not empty lpt1.out, nor may the close touch the data
  // file's handle.
  ASSERT_EQ(file_open_printer(1), kFopOk);
  EXPECT_EQ(file_close_printer(), kFopOk);
  EXPECT_EQ(read_text_file(target("DATA.DAT")), "records");
  EXPECT_EQ(read_text_file(target("lpt1.out")), "report line");
  uint8_t byte = 0;
  EXPECT_EQ(file_read(&byte, 0, 1, data), kFopOk) << "the data file is still open";
  EXPECT_EQ(file_close(data), kFopOk);
}

TEST_F(PrinterTest, OtherOsTypesHaveNoDevice) {
  configure("LPT1 file:" + target("lpt1.out") + "\n");
  // The number and the line are good, so the refusal comes from os_type.
  os_type = kOsTableOnly;
  EXPECT_EQ(file_open_printer(1), kFopNoDevice);
}

}  // namespace
