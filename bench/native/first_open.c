// Prints "opened" the first time the file of the given name in the given folder is opened: the
// moment the window's first command reads Morvane's settings.
#include <stdio.h>
#include <string.h>
#include <sys/inotify.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  int watch = inotify_init1(IN_CLOEXEC);
  if (watch < 0 || inotify_add_watch(watch, argv[1], IN_OPEN) < 0) return 1;
  printf("watching\n");
  fflush(stdout);
  char buffer[4096] __attribute__((aligned(__alignof__(struct inotify_event))));
  for (;;) {
    ssize_t got = read(watch, buffer, sizeof buffer);
    if (got <= 0) return 1;
    for (char* at = buffer; at < buffer + got;) {
      const struct inotify_event* event = (const struct inotify_event*)at;
      if (event->len > 0 && strcmp(event->name, argv[2]) == 0) {
        printf("opened\n");
        fflush(stdout);
        return 0;
      }
      at += sizeof(struct inotify_event) + event->len;
    }
  }
}
