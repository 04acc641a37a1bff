#include "shell/webview2/window_placement.h"

#include <boost/json.hpp>

#include "config/writes/app_data.h"

namespace shell::webview2 {
namespace {

namespace json = boost::json;

constexpr std::string_view settings_key = "window";

std::optional<RECT> rect_from(const json::object& place) {
  RECT rect{};
  const char* names[] = {"left", "top", "right", "bottom"};
  LONG* fields[] = {&rect.left, &rect.top, &rect.right, &rect.bottom};
  for (int i = 0; i < 4; ++i) {
    const json::value* value = place.if_contains(names[i]);
    if (!value || !value->is_int64()) return std::nullopt;
    *fields[i] = static_cast<LONG>(value->get_int64());
  }
  if (rect.right - rect.left < 100 || rect.bottom - rect.top < 100) return std::nullopt;
  return rect;
}

}  // namespace

bool restore_placement(HWND window) {
  auto data_dir = config::app_data_dir();
  if (!data_dir) return false;
  json::object settings = config::read_app_settings(*data_dir);
  const json::value* place = settings.if_contains(settings_key);
  auto rect = place && place->is_object() ? rect_from(place->get_object()) : std::nullopt;
  // On a screen still there (the user may have unplugged it).
  if (!rect || !MonitorFromRect(&*rect, MONITOR_DEFAULTTONULL)) return false;
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  placement.rcNormalPosition = *rect;
  const json::value* maximized = place->get_object().if_contains("maximized");
  placement.showCmd = maximized && maximized->is_bool() && maximized->get_bool() ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
  return SetWindowPlacement(window, &placement);
}

void keep_placement(HWND window) {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  auto data_dir = config::app_data_dir();
  if (!data_dir || !GetWindowPlacement(window, &placement)) return;
  const RECT& rect = placement.rcNormalPosition;
  json::object place{{"left", rect.left},
                     {"top", rect.top},
                     {"right", rect.right},
                     {"bottom", rect.bottom},
                     {"maximized", placement.showCmd == SW_SHOWMAXIMIZED}};
  (void)config::change_app_settings(*data_dir, [&](json::object& settings) { settings[settings_key] = place; });
}

}  // namespace shell::webview2
