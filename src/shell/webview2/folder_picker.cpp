#include "shell/webview2/folder_picker.h"

#include <shobjidl.h>

#include "shell/webview2/com.h"
#include "shell/webview2/window_messages.h"

namespace shell::webview2 {

std::optional<std::string> choose_folder_from_worker(HWND window) {
  std::optional<std::string> chosen;
  // SendMessage waits until the window's thread has answered.
  SendMessageW(window, choose_folder, 0, reinterpret_cast<LPARAM>(&chosen));
  return chosen;
}

void answer_folder_question(HWND window, LPARAM question) {
  auto& chosen = *reinterpret_cast<std::optional<std::string>*>(question);
  ComPtr<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog)))) return;
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
  dialog->SetTitle(L"Choose a project folder");
  ComPtr<IShellItem> item;
  if (FAILED(dialog->Show(window)) || FAILED(dialog->GetResult(&item))) return;
  LPWSTR path = nullptr;
  if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) chosen = take_text(path);
}

}  // namespace shell::webview2
