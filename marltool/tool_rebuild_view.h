// The rebuild and the reconciliation as marltool shows them: nothing while they run, a
// line for each generated tape on standard output (the text marlconv shows, in UTF-8),
// and an early stop kept so that the subcommand can name the file and the reason on
// standard error.
#pragma once

#include <string>

#include "convert/convert.h"
#include "marltool/subcommand.h"

class ToolRebuildView : public RebuildView {
 public:
  explicit ToolRebuildView(ToolIo& io) : io_(io) {}

  void BeginRebuild(const std::string&) override {}
  void EndRebuild() override {}
  void Stopped(RebuildStop why, const std::string& file_name, int io_code) override;
  [[noreturn]] void EndForOldIndex(const char* action, const std::string& file_name, int io_code) override;
  void BeginReconcile() override {}
  void TapeGenerated(const std::string& line) override;
  void EndReconcile() override {}
  platform::DateTime Today() override;

  // After a run that returned false: "<file>: <reason>" and what was left done.
  const std::string& StopText() const { return stop_text_; }

 private:
  ToolIo& io_;
  std::string stop_text_;
};

// The whole of rebuild and convert: the GROUP argument, the files checked before anything
// is changed, the rebuild (with the reconciliation when `convert`) through the same code as
// marlova's menu command and marlconv. Returns the exit code.
int RunRebuildOrConvert(const std::vector<std::string>& args, ToolIo& io, bool convert);
