// The Windows window, run for real under Wine: morvane.exe with morvane-window.dll beside it and,
// as WebView2Loader.dll, either WebView2's real loader (which finds no runtime under Wine) or the
// tests' stand-in, which plays the runtime and the page and reports what the window did.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <algorithm>
#include <chrono>
#include <set>
#include <sstream>
#include <thread>

#include "app_identity.h"
#include "platform/windows/processes.h"
#include "platform/windows/wide.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
namespace wide = platform::windows;
using testing_support::read_file;
using testing_support::TempHome;
using testing_support::write_file;

// The installed layout: the program, its window module and a WebView2Loader.dll.
fs::path program_folder(const fs::path& loader) {
  fs::path folder = testing_support::make_temp_folder("morvane-program");
  fs::copy_file(MORVANE_EXECUTABLE, folder / "morvane.exe");
  fs::copy_file(MORVANE_WINDOW_MODULE, folder / "morvane-window.dll");
  fs::copy_file(loader, folder / "WebView2Loader.dll");
  return folder;
}

// Runs morvane.exe from the given folder with its standard streams tied to files there, and ends
// it when the object goes. A start that fails doesn't throw: started() has to be checked before
// id() or wait() mean something.
class Program {
 public:
  explicit Program(const fs::path& folder) : stderr_path_(folder / "stderr.txt") {
    // Quoted because the folder may contain spaces. CreateProcessW may write into the command line
    // it is given, so this is a string of its own and not a literal.
    std::wstring command_line = wide::quote_argument((folder / "morvane.exe").wstring());
    // CREATE_ALWAYS makes the input file empty, so a program that reads its standard input meets
    // the end at once and doesn't wait.
    std::vector<HANDLE> handles{inheritable(folder / "stdin.txt", GENERIC_READ, CREATE_ALWAYS),
                                inheritable(folder / "stdout.txt", GENERIC_WRITE, CREATE_ALWAYS),
                                inheritable(stderr_path_, GENERIC_WRITE, CREATE_ALWAYS)};
    {
      // inherit_only has to live until CreateProcessW returns, since the call reads the startup
      // data it supplies. The flag announces that data as the extended form, and TRUE is needed
      // for handles to be inherited at all.
      wide::InheritOnly inherit_only(handles);
      started_ = CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, EXTENDED_STARTUPINFO_PRESENT,
                                nullptr, nullptr, inherit_only.startup(), &process_);
    }
    // The program has its own copies by now; these would only keep the files open in the test.
    for (HANDLE handle : handles) CloseHandle(handle);
  }
  ~Program() {
    if (!started_) return;
    // Waiting for zero milliseconds just asks whether the program still runs. If a test gave up
    // early, the program is ended here, so its window doesn't outlive the test.
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process_.hProcess, 99);
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
  }

  bool started() const { return started_; }
  DWORD id() const { return process_.dwProcessId; }

  // The exit code, or nothing when the program still runs after the time given.
  std::optional<DWORD> wait(std::chrono::seconds limit) const {
    // Seconds become milliseconds, so 30 waits 30000, and 0 only looks without waiting. The exit
    // code is read after the end is certain, because a running process reports a placeholder code.
    if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(limit.count() * 1000)) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }
  std::string standard_error() const { return read_file(stderr_path_); }

 private:
  static HANDLE inheritable(const fs::path& file, DWORD access, DWORD disposition) {
    // TRUE marks the handle as inheritable; without it the program couldn't be given the file.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // Sharing for reading and writing lets the test read standard error while the program still
    // has the file open.
    return CreateFileW(file.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }

  fs::path stderr_path_;
  PROCESS_INFORMATION process_{};
  bool started_ = false;
};

// What a dialog showed at the moment it was looked at. The handles go stale once the dialog
// closes.
struct Dialog {
  HWND window = nullptr;
  std::string title;
  // The text of its labels, joined in the order Windows lists them and with nothing between.
  std::string text;
  std::set<std::wstring> buttons;
  HWND edit = nullptr;  // the first text field, where a dialog has one
};

// A visible dialog box of the process, with its text and its buttons.
std::optional<Dialog> find_dialog(DWORD process_id) {
  // A Windows callback can't be a lambda with captures, so the process id going in and the dialog
  // coming out travel together behind the one LPARAM.
  struct Search {
    DWORD process_id;
    Dialog found;
  } search{process_id, {}};
  // Returning FALSE from the callback ends the search at the first match, which makes EnumWindows
  // itself return FALSE; the result is therefore judged by found.window.
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto& search = *reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t type[64];
        GetClassNameW(window, type, 64);
        // EnumWindows goes through the top-level windows of other programs too, hence the check of
        // the process. #32770 is the class Windows gives its dialog boxes, message boxes included.
        if (owner != search.process_id || !IsWindowVisible(window) || std::wstring(type) != L"#32770") return TRUE;
        search.found.window = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  if (!search.found.window) return std::nullopt;
  wchar_t title[256];
  GetWindowTextW(search.found.window, title, 256);
  search.found.title = wide::to_utf8(title);
  // Also reaches controls nested inside other controls, so a text field within a combo box is
  // found.
  EnumChildWindows(
      search.found.window,
      [](HWND child, LPARAM data) -> BOOL {
        auto& dialog = *reinterpret_cast<Dialog*>(data);
        wchar_t type[64], text[2048];
        GetClassNameW(child, type, 64);
        GetWindowTextW(child, text, 2048);
        if (std::wstring(type) == L"Button") dialog.buttons.insert(text);
        if (std::wstring(type) == L"Static") dialog.text += wide::to_utf8(text);
        // Later text fields don't replace the first.
        if (std::wstring(type) == L"Edit" && !dialog.edit) dialog.edit = child;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search.found));
  return search.found;
}

// Looks every 100 milliseconds until a dialog has some text. A dialog without any is passed over
// because it may be visible before its labels are filled. Nothing comes back when the time is up.
std::optional<Dialog> wait_for_dialog(DWORD process_id, std::chrono::seconds limit) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (auto dialog = find_dialog(process_id); dialog && !dialog->text.empty()) return dialog;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::nullopt;
}

// With the real loader and no runtime the program has to explain itself twice, in a message box
// and on standard error, and end with code 1 once the offer to open the download page is declined.
TEST(WindowsWindow, WithoutAWebView2RuntimeSaysWhatToInstallAndEnds) {
  TempHome home;
  fs::path folder = program_folder(MORVANE_WEBVIEW2_LOADER);
  Program program(folder);
  ASSERT_TRUE(program.started());
  auto dialog = wait_for_dialog(program.id(), std::chrono::seconds(60));
  ASSERT_TRUE(dialog) << "no message appeared; standard error: " << program.standard_error();
  EXPECT_TRUE(dialog->text.starts_with("Morvane needs the Microsoft Edge WebView2 Runtime, which is part of Windows 11 "
                                       "and most Windows 10 PCs."))
      << dialog->text;
  EXPECT_NE(dialog->text.find("Open the download page now?"), std::string::npos) << dialog->text;
  // "No": nothing is opened, and the program ends.
  PostMessageW(dialog->window, WM_COMMAND, IDNO, 0);
  auto code = program.wait(std::chrono::seconds(30));
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 1u);
  std::string said = program.standard_error();
  EXPECT_NE(said.find("Morvane needs the Microsoft Edge WebView2 Runtime"), std::string::npos) << said;
  EXPECT_NE(said.find("https://go.microsoft.com/fwlink/p/?LinkId=2124703"), std::string::npos) << said;
  // Nothing of WebView2's was made: the window never got that far.
  EXPECT_FALSE(fs::exists(home.home() / "AppData" / "Local" / "com.morvane.desktop" / "WebView2"));
  // Reached after the program has ended; Windows refuses to delete an executable that is running.
  fs::remove_all(folder);
}

// The same list_servers the window's bridge offers, asked from the command line. It must succeed
// and name the server from mcp.json although no window could open here.
TEST(WindowsWindow, CallsWorkWithoutAWebView2Runtime) {
  TempHome home;
  home.grant("cursor");
  write_file(home.file(".cursor/mcp.json"), R"({"mcpServers": {"files": {"command": "npx"}}})");
  auto result = testing_support::run_morvane({"call", "list_servers", R"({"client": "cursor"})"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.out.find("\"files\""), std::string::npos) << result.out;
}

// Web links the window opened go to the test's stand-in browser, registered for http and https
// in place of Wine's own (which would hand them to the machine's browser).
class StandInBrowser {
 public:
  // Has to be made before the program starts: the program takes its environment from the test at
  // that moment, and the recorder it launches for a link inherits the folder in turn.
  explicit StandInBrowser(const fs::path& folder) {
    testing_support::set_env("MORVANE_OPENED_URLS", folder.string());
    // The shell puts the link in place of %1. The quotes keep it a single argument, which the
    // recorder then takes as its second word.
    std::wstring command = wide::quote_argument(wide::to_wide(MORVANE_URL_RECORDER)) + L" \"%1\"";
    for (const wchar_t* scheme : {L"http", L"https"}) {
      std::wstring key = std::wstring(scheme) + L"\\shell\\open\\command";
      wchar_t before[1024];
      // In bytes, and overwritten with the size found, so it is set afresh for each scheme.
      DWORD size = sizeof(before);
      // Only a plain string value is accepted. The command found is kept so the destructor can put
      // it back.
      if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, before, &size) == ERROR_SUCCESS) {
        kept_.emplace_back(key, before);
      }
      set(key, command);
    }
  }
  ~StandInBrowser() {
    for (const auto& [key, command] : kept_) set(key, command);
    testing_support::unset_env("MORVANE_OPENED_URLS");
  }

 private:
  static void set(const std::wstring& key, const std::wstring& command) {
    // The registry counts bytes and wants the terminator included: a command of 10 characters is
    // written as 22 bytes.
    RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, REG_SZ, command.c_str(),
                    static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  }
  std::vector<std::pair<std::wstring, std::wstring>> kept_;
};

// Returns void because ASSERT_TRUE needs that. A failed assertion leaves this function only, not
// the caller.
void put_on_clipboard(const std::wstring& text) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  // The clipboard takes movable memory, which has to be locked to get an address to write to. The
  // extra character is the terminator that CF_UNICODETEXT data ends with.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  std::copy(text.c_str(), text.c_str() + text.size() + 1, static_cast<wchar_t*>(GlobalLock(memory)));
  GlobalUnlock(memory);
  // Once this succeeds the memory belongs to the system, so it isn't freed here.
  SetClipboardData(CF_UNICODETEXT, memory);
  CloseClipboard();
}

std::vector<json::object> report_lines(const fs::path& report) {
  std::vector<json::object> lines;
  std::istringstream text(read_file(report));
  for (std::string line; std::getline(text, line);) lines.push_back(json::parse(line).as_object());
  return lines;
}

// Picks the lines of one kind and keeps their order, so an index means the n-th time the event
// happened.
std::vector<json::object> events(const std::vector<json::object>& lines, std::string_view event) {
  std::vector<json::object> found;
  for (const auto& line : lines) {
    if (line.at("event").as_string() == event) found.push_back(line);
  }
  return found;
}

// Throws if the key is missing or holds something other than a string, a null included.
std::string text_of(const json::object& line, std::string_view key) { return std::string(line.at(key).as_string()); }

// The links the stand-in browser was asked to open, one file each, once as many as expected came.
std::multiset<std::string> opened_links(const fs::path& folder, std::size_t expected, std::chrono::seconds limit) {
  // Looks at least once, and when time runs out returns what there is, so the comparison in the
  // test shows which link is missing. The multiset keeps a link that was opened twice as two.
  auto until = std::chrono::steady_clock::now() + limit;
  std::multiset<std::string> links;
  do {
    // The folder is read from the start each round; without clearing, a link seen before would
    // count again.
    links.clear();
    for (const auto& name : testing_support::files_in(folder)) links.insert(read_file(folder / name));
    if (links.size() >= expected) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < until);
  return links;
}

// The whole run takes place in SetUp, from seeded settings to closed window, and leaves its traces
// in the fields below. The test itself then only compares them.
class WindowsWindowScenario : public testing::Test {
 protected:
  void SetUp() override {
    // Written before the start, so the program finds both an access entry and a window place of
    // 900 by 700 to open at. The test later checks that neither is lost.
    write_file(home_.data_dir() / "settings.json",
               R"({"access": {"cursor": true}, "window": {"left": 50, "top": 60, "right": 950, "bottom": 760, "maximized": false}})");
    write_file(home_.file(".cursor/mcp.json"), R"({"mcpServers": {"files": {"command": "npx", "args": ["-y", "files"]}}})");
    folder_ = program_folder(MORVANE_WEBVIEW2_STANDIN);
    // The program inherits its environment when it starts, so this has to come first.
    testing_support::set_env("MORVANE_STANDIN_REPORT", (folder_ / "report.jsonl").string());
    // The scenario's clipboard call should bring back exactly this text.
    put_on_clipboard(L"copied from the test");
    // The recorder creates files but no folder, so the folder has to be there.
    fs::create_directory(folder_ / "opened");
    // Declared before the program and so destroyed after it: the recorder stays registered for as
    // long as the program may open a link.
    StandInBrowser browser(folder_ / "opened");
    Program program(folder_);
    ASSERT_TRUE(program.started());
    exit_code_ = answer_folder_dialog(program);
    standard_error_ = program.standard_error();
    // The recorders are processes of their own and may still be writing when the window has
    // closed, hence the wait. Three links are expected: a page, a frame and a new window.
    opened_ = opened_links(folder_ / "opened", 3, std::chrono::seconds(20));
    report_ = report_lines(folder_ / "report.jsonl");
    // Programs started by later tests would otherwise inherit the path.
    testing_support::unset_env("MORVANE_STANDIN_REPORT");
  }
  // The folder dialog the page's add_project opens: the chosen folder typed in and confirmed.
  std::optional<DWORD> answer_folder_dialog(const Program& program) {
    // The space in the name is deliberate: the reply must bring the path back whole.
    chosen_ = testing_support::make_temp_folder("morvane-chosen project");
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (std::chrono::steady_clock::now() < until) {
      // The normal way out: each round asks, without waiting, whether the program has ended,
      // whether or not a dialog was seen.
      if (auto code = program.wait(std::chrono::seconds(0))) return code;
      // The kept title doubles as the mark that the dialog has been answered, so it isn't
      // confirmed again while it closes. A dialog without a text field is passed over.
      if (auto dialog = find_dialog(program.id()); dialog && dialog->edit && dialog_title_.empty()) {
        dialog_title_ = dialog->title;
        // The path goes in before the confirmation is posted; the other way round the dialog could
        // close with the folder it started with.
        SetWindowTextW(dialog->edit, chosen_.c_str());
        PostMessageW(dialog->window, WM_COMMAND, IDOK, 0);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Time is up. The caller's Program then ends the process when it is destroyed.
    return std::nullopt;
  }

  void TearDown() override {
    // With an error code to fill, a folder that can't be removed doesn't throw and so doesn't fail
    // the test.
    fs::remove_all(chosen_, ignored_);
    if (!HasFailure()) fs::remove_all(folder_, ignored_);  // a failed run keeps its report to read
  }

  TempHome home_;
  fs::path folder_;
  // Stays empty if the program had to be stopped, or if SetUp gave up before waiting for it.
  std::optional<DWORD> exit_code_;
  std::string standard_error_;
  std::multiset<std::string> opened_;
  std::vector<json::object> report_;
  fs::path chosen_;
  std::string dialog_title_;
  std::error_code ignored_;
};

TEST_F(WindowsWindowScenario, ServesThePageAnswersTheBridgeGuardsNavigationAndClosesCleanly) {
  // Stops here when the program didn't end by itself, since the report may then be incomplete and
  // the checks below would only add noise.
  ASSERT_TRUE(exit_code_) << "the window did not close; standard error: " << standard_error_;
  EXPECT_EQ(*exit_code_, 0u) << standard_error_;

  // The environment: WebView2's files under LocalAppData, the page's scheme secure with its one origin.
  auto environment = events(report_, "environment");
  ASSERT_EQ(environment.size(), 1u);
  // Compared as paths, so the kind of slash between the folders doesn't matter.
  EXPECT_EQ(fs::path(text_of(environment[0], "userDataFolder")),
            home_.home() / "AppData" / "Local" / "com.morvane.desktop" / "WebView2");
  auto schemes = events(report_, "scheme");
  ASSERT_EQ(schemes.size(), 1u);
  EXPECT_EQ(text_of(schemes[0], "name"), "morvane");
  EXPECT_TRUE(schemes[0].at("secure").as_bool());
  EXPECT_TRUE(schemes[0].at("authority").as_bool());
  // Comparing the whole list shows that there is no second origin beside the app's.
  EXPECT_EQ(json::serialize(schemes[0].at("origins")), R"(["morvane://app"])");

  // The window opened where it was left.
  auto parent = events(report_, "parent");
  ASSERT_EQ(parent.size(), 1u);
  // Compared as one list, so a failure prints the four edges together.
  EXPECT_EQ(json::serialize(json::array{parent[0].at("left"), parent[0].at("top"), parent[0].at("right"),
                                        parent[0].at("bottom")}),
            "[50,60,950,760]");
  auto bounds = events(report_, "bounds");
  // The view's size is what remains inside the window's frame, which varies, so the last size
  // reported only has to be positive.
  ASSERT_FALSE(bounds.empty());
  EXPECT_GT(bounds.back().at("width").as_int64(), 0);
  EXPECT_GT(bounds.back().at("height").as_int64(), 0);

  // A release build: no developer tools, menus, keys, status bar, zoom or form filling.
  auto settings = events(report_, "setting");
  // Collects the names of the settings that were set to false.
  std::set<std::string> switched_off;
  for (const auto& setting : settings) {
    if (!setting.at("value").as_bool()) switched_off.insert(text_of(setting, "name"));
  }
  EXPECT_EQ(switched_off, (std::set<std::string>{"AreDevToolsEnabled", "AreDefaultContextMenusEnabled",
                                                 "IsStatusBarEnabled", "IsZoomControlEnabled",
                                                 "AreBrowserAcceleratorKeysEnabled", "IsGeneralAutofillEnabled",
                                                 "IsPasswordAutosaveEnabled"}));
  // Equal counts mean that no setting was turned on and none was set twice: either would add a
  // line to settings without adding a name to the set.
  EXPECT_EQ(settings.size(), switched_off.size());

  // The bridge's script comes before the page's own, and the start page is the app's.
  auto scripts = events(report_, "script");
  ASSERT_EQ(scripts.size(), 1u);
  // Two fragments are enough to recognise the bridge: the channel it talks through and the object
  // it defines for the page.
  EXPECT_NE(text_of(scripts[0], "text").find("window.chrome.webview"), std::string::npos);
  EXPECT_NE(text_of(scripts[0], "text").find("Object.defineProperty(window, \"morvane\""), std::string::npos);
  auto navigate = events(report_, "navigate");
  ASSERT_EQ(navigate.size(), 1u);
  EXPECT_EQ(text_of(navigate[0], "uri"), "morvane://app/index.html");

  // Navigation: the page's own origin stays, the rest is refused, web links open in the browser.
  std::map<std::string, bool> cancelled;
  for (std::string_view kind : {"navigation", "frame navigation"}) {
    for (const auto& line : events(report_, kind)) {
      // The kind is part of the key, as in "navigation about:blank", so a page and a frame with
      // the same address would not overwrite each other.
      cancelled[std::string(kind) + " " + text_of(line, "uri")] = line.at("cancelled").as_bool();
    }
  }
  // The full map is compared, so an extra, missing or differently judged navigation fails alike.
  EXPECT_EQ(cancelled, (std::map<std::string, bool>{{"navigation morvane://app/index.html", false},
                                                    {"navigation about:blank", false},
                                                    {"navigation https://example.com/docs", true},
                                                    {"navigation file:///C:/windows/win.ini", true},
                                                    {"navigation javascript:alert(1)", true},
                                                    {"frame navigation https://example.com/frame", true},
                                                    {"frame navigation morvane://app/index.html#frame", false}}));
  auto new_windows = events(report_, "new window");
  // One request is for a web page and one for the app's own page. Both must be handled by the
  // window, so the runtime opens neither.
  ASSERT_EQ(new_windows.size(), 2u);
  for (const auto& line : new_windows) EXPECT_TRUE(line.at("handled").as_bool()) << text_of(line, "uri");
  // Exactly these three: the file: and javascript: addresses were refused without being passed on,
  // and the app's own page in a new window wasn't opened in the browser.
  EXPECT_EQ(opened_, (std::multiset<std::string>{"https://example.com/docs", "https://example.com/frame",
                                                 "https://example.com/new"}));

  // The page's files, byte for byte, with their headers; anything else is "Not Found".
  const fs::path page = MORVANE_PAGE_DIR;
  const std::string index = read_file(page / "index.html");
  auto resources = events(report_, "resource");
  // The fifth exists only if index.html refers to an asset, so this also checks that the page was
  // really searched.
  ASSERT_EQ(resources.size(), 5u);
  // The start page by name, by the bare origin, and with a query and a fragment: three addresses
  // for the same file.
  for (int i : {0, 1, 2}) {
    SCOPED_TRACE(text_of(resources[i], "uri"));
    EXPECT_EQ(resources[i].at("status").as_int64(), 200);
    // Compared inside EXPECT_TRUE so that a failure doesn't print the whole page twice.
    EXPECT_TRUE(read_file(text_of(resources[i], "body")) == index);
    std::string headers = text_of(resources[i], "headers");
    EXPECT_NE(headers.find("Content-Type: text/html; charset=utf-8"), std::string::npos) << headers;
    EXPECT_NE(headers.find("Content-Security-Policy: " + std::string(app_identity::content_security_policy)),
              std::string::npos)
        << headers;
    EXPECT_NE(headers.find("X-Content-Type-Options: nosniff"), std::string::npos) << headers;
  }
  // A missing file is still answered, with an empty body, and not left to the runtime.
  EXPECT_EQ(resources[3].at("status").as_int64(), 404);
  EXPECT_EQ(text_of(resources[3], "reason"), "Not Found");
  EXPECT_EQ(resources[3].at("size").as_int64(), 0);
  std::string asset = text_of(resources[4], "uri");
  ASSERT_TRUE(asset.starts_with("morvane://app/assets/")) << asset;
  EXPECT_EQ(resources[4].at("status").as_int64(), 200);
  EXPECT_TRUE(read_file(text_of(resources[4], "body")) == read_file(page / asset.substr(std::string("morvane://app/").size())));
  EXPECT_NE(text_of(resources[4], "headers").find("Content-Type: text/javascript"), std::string::npos);

  // The bridge: a real list_servers; calls from elsewhere refused; failures as messages; the
  // clipboard read on the window's thread; a message that is no call gets no reply.
  std::map<int64_t, json::object> replies;
  // Keyed by id because replies may come in another order than the calls. A reply without an id
  // would throw here.
  for (const auto& line : events(report_, "reply")) {
    const auto& message = line.at("message").as_object();
    replies[message.at("id").as_int64()] = message;
  }
  ASSERT_EQ(replies.size(), 6u) << read_file(folder_ / "report.jsonl");
  // Asserted, because a refused call has a message as its value, which the next line couldn't
  // parse as JSON.
  ASSERT_TRUE(replies[1].at("ok").as_bool()) << json::serialize(replies[1]);
  // A command's value is JSON text inside a string. Both sides are parsed, so spacing and the
  // order of keys make no difference.
  EXPECT_EQ(json::parse(replies[1].at("value").as_string()),
            json::parse(R"([{"name":"files","enabled":true,"entry":{"command":"npx","args":["-y","files"]}}])"));
  EXPECT_EQ(json::serialize(replies[2]), R"({"id":2,"ok":false,"value":"Not allowed"})");
  // For an unknown command only the refusal and some message are required; its wording is left
  // open.
  EXPECT_FALSE(replies[3].at("ok").as_bool());
  EXPECT_FALSE(replies[3].at("value").as_string().empty());
  EXPECT_EQ(json::serialize(replies[4]), R"({"id":4,"ok":false,"value":"The arguments must be a JSON object"})");
  // The clipboard's text comes back as it is, unlike a command's value, which is JSON text.
  EXPECT_EQ(json::serialize(replies[5]), R"({"id":5,"ok":true,"value":"copied from the test"})");
  EXPECT_EQ(events(report_, "replies")[0].at("count").as_int64(), 6);

  // The folder dialog, asked on the window's thread while the command waited for it.
  EXPECT_EQ(dialog_title_, "Choose a project folder");
  // The path is encoded twice: first as the command's JSON result, then as a string in the reply.
  // C:\a becomes "C:\\a" with its quotes, and that text is escaped again.
  EXPECT_EQ(json::serialize(replies[6]), json::serialize(json::object{
                                             {"id", 6}, {"ok", true}, {"value", json::serialize(json::value(chosen_.string()))}}));

  // Closing: the view is closed, and the place kept next to the settings already there.
  EXPECT_EQ(events(report_, "controller closed").size(), 1u);
  auto settings_file = testing_support::parse(read_file(home_.data_dir() / "settings.json")).as_object();
  // Seeded before the start; it shows that saving the window's place didn't replace the rest of
  // the file.
  EXPECT_TRUE(settings_file.at("access").at("cursor").as_bool());
  // Nobody moved the window, so the place written at closing equals the one it opened at.
  EXPECT_EQ(json::serialize(settings_file.at("window")),
            R"({"left":50,"top":60,"right":950,"bottom":760,"maximized":false})");
}

}  // namespace
