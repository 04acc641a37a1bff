#pragma once
// The desktop's folder dialog for add_project, shown on the window's thread while the
// command that asked waits on its pool thread.
#include <gtk/gtk.h>

#include <optional>
#include <string>

namespace shell {

// Called from a pool thread; answers the chosen folder, or nothing when the user cancels.
std::optional<std::string> choose_folder_on_window_thread(GtkWindow* parent);

}  // namespace shell
