// shade-send.exe: runs the real transfer of tiles to whatever Shade window is open, through the
// Win32 desktop, with the flags of shade-trace. Together with shade-standin.exe it shows that a
// transfer on Windows gives Shade what shade-trace prints on Linux.
//
//   shade-send.exe [--wait SECONDS] [shade-trace's flags] TILE...
//
// --wait: how long to wait for a Shade window to appear (default 0: it must be open). On success
// it prints the points sent, the time taken and the points per second to standard error.
// Exit status: 0 done, 1 failed, 2 bad usage or refused input.
#include <windows.h>
// Needs <windows.h> first.
#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "host/batch_host.h"
#include "options/conversion_options.h"
#include "shade/shade_link.h"
#include "shade/win32_desktop.h"
#include "shade_trace/trace_arguments.h"
#include "text/message_text.h"
#include "tiles/tile_selection.h"

namespace tolven {
namespace {

constexpr char kProgram[] = "shade-send";
constexpr char kUsage[] =
    "usage: shade-send.exe [--wait SECONDS] [--density 1/1|1/2|1/4] [--ratio PERCENT] [--sea "
    "TEXT]\n"
    "                      [--base-x N] [--base-z N] [--name TEXT] TILE...\n"
    "Transfers the tiles to the open Shade window through its dialogs.\n";

void Fail(const std::string& what) { std::fprintf(stderr, "%s: %s\n", kProgram, what.c_str()); }

std::string Narrow(UINT code_page, const wchar_t* wide) {
  const int bytes = ::WideCharToMultiByte(code_page, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(bytes > 0 ? bytes : 1), '\0');
  ::WideCharToMultiByte(code_page, 0, wide, -1, text.data(), bytes, nullptr, nullptr);
  text.resize(text.size() - 1);
  return text;
}

std::string Utf8ToAnsi(const std::string& utf8) {
  const int units = ::MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(units > 0 ? units : 1), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), units);
  return Narrow(CP_ACP, wide.c_str());
}

int Run() {
  // The arguments as UTF-8, the encoding shade-trace takes its option texts in (the ANSI argv
  // would hand them over in cp932 already).
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(Narrow(CP_UTF8, wide[i]));
  ::LocalFree(wide);

  int wait_seconds = 0;
  if (arguments.size() >= 2 && arguments[0] == "--wait") {
    wait_seconds = std::atoi(arguments[1].c_str());
    arguments.erase(arguments.begin(), arguments.begin() + 2);
  }
  TraceArguments parsed;
  if (const int status = ParseTraceArguments(kProgram, kUsage, arguments, &parsed); status != 0) {
    return status < 0 ? 0 : status;
  }
  // The core opens files through the ANSI functions.
  for (std::string& tile : parsed.tiles) tile = Utf8ToAnsi(tile);
  TileSelection selection = SelectTiles(parsed.tiles);
  if (!selection.accepted) {
    Fail(MessageLineUtf8(selection.refusal));
    return 2;
  }
  ConversionOptions& options = parsed.options;
  if (!ValidateOptions(options)) {
    Fail(MessageLineUtf8(UserMessage{kInvalidOptionsMessage, {}, {}}));
    return 2;
  }
  if (parsed.name) {
    if (!OptionTextToCp932(kProgram, *parsed.name, "--name", &options.name)) return 2;
  } else {
    const TileHeaders headers = ReadTileHeaders(selection.tiles);
    if (!headers.ok) {
      Fail(MessageLineUtf8(headers.error));
      return 1;
    }
    options.name = NameOptionFromMapName(headers.map_names[0]);
  }

  Win32Desktop desktop;
  WindowHandle shade = FindShadeWindow(desktop);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(wait_seconds);
  while (shade == kNoWindow && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    shade = FindShadeWindow(desktop);
  }
  if (shade == kNoWindow) {
    Fail(MessageLineUtf8(UserMessage{kShadeNotRunningMessage, {}, {}}));
    return 1;
  }
  BatchHost host;
  ShadeWaitPolicy wait;
  wait.poll_interval = std::chrono::milliseconds(1);
  const auto start = std::chrono::steady_clock::now();
  const ShadeResult result = TransferToShade(desktop, shade, selection.tiles, options, host, wait);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (result.status != ShadeStatus::kComplete) {
    Fail(result.message.empty() ? "the transfer did not complete"
                                : MessageLineUtf8(result.message));
    return 1;
  }
  std::fprintf(stderr, "%s: %lld points in %.2f s, %.0f points/s\n", kProgram, result.written,
               seconds, seconds > 0 ? static_cast<double>(result.written) / seconds : 0.0);
  return 0;
}

}  // namespace
}  // namespace tolven

int main() { return tolven::Run(); }
