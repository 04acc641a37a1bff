#include "shell/webview2/window.h"

#include <filesystem>

#include "app_identity.h"
#include "lib/host.h"
#include "platform/known_folders.h"
#include "shell/dev_page.h"
#include "shell/page_origin.h"
#include "shell/webview2/app_scheme.h"
#include "shell/webview2/bridge.h"
#include "shell/webview2/environment_options.h"
#include "shell/webview2/folder_picker.h"
#include "shell/webview2/loader.h"
#include "shell/webview2/navigation.h"
#include "shell/webview2/startup_errors.h"
#include "shell/webview2/title_bar.h"
#include "shell/webview2/window_messages.h"
#include "shell/webview2/window_placement.h"

namespace shell::webview2 {
namespace {

constexpr const wchar_t* window_class = L"MorvaneWindow";

struct Window {
  HWND hwnd = nullptr;
  commands::Host host;
  ComPtr<ICoreWebView2Controller> controller;
  ComPtr<ICoreWebView2> view;
  int exit_code = 0;
};

int scaled(int logical, UINT dpi) { return MulDiv(logical, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI); }

void fit_view(Window& window) {
  if (!window.controller) return;
  RECT bounds;
  GetClientRect(window.hwnd, &bounds);
  window.controller->put_Bounds(bounds);
}

void close_with_failure(Window& window, const std::string& reason) {
  window.exit_code = report_window_failure(reason);
  DestroyWindow(window.hwnd);
}

void configure_settings(ICoreWebView2* view) {
  ComPtr<ICoreWebView2Settings> settings;
  if (FAILED(view->get_Settings(&settings))) return;
  settings->put_AreDevToolsEnabled(app_identity::debug_build);
  settings->put_AreDefaultContextMenusEnabled(app_identity::debug_build);
  settings->put_IsStatusBarEnabled(FALSE);
  settings->put_IsZoomControlEnabled(FALSE);
  ComPtr<ICoreWebView2Settings3> keys;
  if (SUCCEEDED(settings->QueryInterface(IID_ICoreWebView2Settings3, &keys))) keys->put_AreBrowserAcceleratorKeysEnabled(app_identity::debug_build);
  ComPtr<ICoreWebView2Settings4> forms;
  if (SUCCEEDED(settings->QueryInterface(IID_ICoreWebView2Settings4, &forms))) {
    forms->put_IsGeneralAutofillEnabled(FALSE);
    forms->put_IsPasswordAutosaveEnabled(FALSE);
  }
}

HRESULT show_page(Window& window, ICoreWebView2Environment* environment, HRESULT result,
                  ICoreWebView2Controller* controller) {
  if (FAILED(result) || !controller) {
    close_with_failure(window, "the web view could not be made: " + hresult_text(result));
    return S_OK;
  }
  window.controller = controller;
  controller->get_CoreWebView2(&window.view);
  ICoreWebView2* view = window.view.Get();
  configure_settings(view);
  serve_app_scheme(view, environment);
  guard_navigation(view);
  install_bridge(view, window.hwnd, window.host);
  HWND hwnd = window.hwnd;
  EventRegistrationToken token;
  // The page's window.close() closes the window, as the user's close does.
  view->add_WindowCloseRequested(callback<ICoreWebView2WindowCloseRequestedEventHandler>(
                                     IID_ICoreWebView2WindowCloseRequestedEventHandler,
                                     [hwnd](ICoreWebView2*, IUnknown*) {
                                       PostMessageW(hwnd, WM_CLOSE, 0, 0);
                                       return S_OK;
                                     })
                                     .Get(),
                                 &token);
  fit_view(window);
  controller->put_IsVisible(TRUE);
  auto dev = dev_page_url();
  std::string start = dev ? *dev : std::string(app_origin) + "/index.html";
  view->Navigate(platform::windows::to_wide(start).c_str());
  return S_OK;
}

HRESULT make_view(Window& window, HRESULT result, ICoreWebView2Environment* environment) {
  if (result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) {
    window.exit_code = report_missing_runtime();
    DestroyWindow(window.hwnd);
    return S_OK;
  }
  if (FAILED(result) || !environment) {
    close_with_failure(window, "WebView2 could not start: " + hresult_text(result));
    return S_OK;
  }
  ComPtr<ICoreWebView2Environment> kept(environment);
  Window* target = &window;
  return environment->CreateCoreWebView2Controller(
      window.hwnd, callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                       IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                       [target, kept](HRESULT made, ICoreWebView2Controller* controller) {
                         return show_page(*target, kept.Get(), made, controller);
                       })
                       .Get());
}

// WebView2's own files (its cache, its crash reports) under LocalAppData, never beside the program.
std::wstring user_data_folder() {
  auto local = platform::local_app_data();
  if (!local) return {};
  return (*local / std::string(app_identity::identifier) / "WebView2").wstring();
}

LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* window = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!window) return DefWindowProcW(hwnd, message, wparam, lparam);
  switch (message) {
    case WM_SIZE:
      fit_view(*window);
      return 0;
    case WM_MOVE:
    case WM_MOVING:
      if (window->controller) window->controller->NotifyParentWindowPositionChanged();
      break;
    case WM_DPICHANGED: {
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      UINT dpi = GetDpiForWindow(hwnd);
      limits->ptMinTrackSize = {scaled(app_identity::window::min_width, dpi), scaled(app_identity::window::min_height, dpi)};
      return 0;
    }
    case WM_SETTINGCHANGE:
      if (lparam && std::wstring_view(reinterpret_cast<const wchar_t*>(lparam)) == L"ImmersiveColorSet") {
        follow_system_theme(hwnd);
      }
      break;
    case answer_ready:
      deliver_answer(window->view.Get(), lparam);
      return 0;
    case choose_folder:
      answer_folder_question(hwnd, lparam);
      return 0;
    case WM_CLOSE:
      keep_placement(hwnd);
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      if (window->controller) window->controller->Close();
      window->view.Reset();
      window->controller.Reset();
      PostQuitMessage(window->exit_code);
      return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

HWND create_window(Window& window) {
  HINSTANCE program = GetModuleHandleW(nullptr);
  WNDCLASSEXW type{};
  type.cbSize = sizeof(type);
  type.lpfnWndProc = window_procedure;
  type.hInstance = program;
  type.hIcon = LoadIconW(program, MAKEINTRESOURCEW(1));
  type.hIconSm = static_cast<HICON>(LoadImageW(program, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), 0));
  type.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW, which MinGW spells narrow
  type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  type.lpszClassName = window_class;
  RegisterClassExW(&type);
  DWORD style = WS_OVERLAPPEDWINDOW;
  if (!app_identity::window::resizable) style &= ~(WS_THICKFRAME | WS_MAXIMIZEBOX);
  UINT dpi = GetDpiForSystem();
  HWND hwnd = CreateWindowExW(0, window_class, platform::windows::to_wide(app_identity::window::title).c_str(), style,
                              CW_USEDEFAULT, CW_USEDEFAULT, scaled(app_identity::window::width, dpi),
                              scaled(app_identity::window::height, dpi), nullptr, nullptr, program, nullptr);
  if (!hwnd) return nullptr;
  window.hwnd = hwnd;
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&window));
  follow_system_theme(hwnd);
  return hwnd;
}

int run_window() {
  auto loader = load_webview2();
  if (!loader) return report_window_failure(loader.error() + ". Reinstalling Morvane puts it back.");
  if (loader->runtime_version.empty()) return report_missing_runtime();

  Window window;
  if (!create_window(window)) return report_window_failure(platform::windows::error_text(GetLastError()));
  HWND hwnd = window.hwnd;
  window.host.choose_folder = [hwnd] { return choose_folder_from_worker(hwnd); };
  int show = restore_placement(hwnd) ? SW_SHOW : SW_SHOWNORMAL;
  ShowWindow(hwnd, show);
  UpdateWindow(hwnd);

  Window* target = &window;
  HRESULT started = loader->create_environment(
      nullptr, user_data_folder().c_str(), environment_options().Get(),
      callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
          IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
          [target](HRESULT result, ICoreWebView2Environment* environment) { return make_view(*target, result, environment); })
          .Get());
  if (FAILED(started)) {
    DestroyWindow(hwnd);
    return started == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ? report_missing_runtime()
                                                               : report_window_failure(hresult_text(started));
  }
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return window.exit_code;
}

}  // namespace
}  // namespace shell::webview2

extern "C" int morvane_run_window(int, char**) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    return shell::webview2::report_window_failure("COM could not start");
  }
  int code = shell::webview2::run_window();
  CoUninitialize();
  return code;
}
