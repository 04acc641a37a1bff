/* Stands in for the user's browser in the window's tests: registered as the program that opens
 * web links, it writes the link it was asked to open to a file of its own (several may run at
 * once) in the folder MORVANE_OPENED_URLS names. */
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>

int main(void) {
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  wchar_t folder[MAX_PATH], path[MAX_PATH + 32];
  if (count < 2 || !GetEnvironmentVariableW(L"MORVANE_OPENED_URLS", folder, MAX_PATH)) return 1;
  swprintf(path, MAX_PATH + 32, L"%ls\\%lu.txt", folder, GetCurrentProcessId());
  FILE* file = _wfopen(path, L"wb");
  if (!file) return 1;
  char url[4096];
  WideCharToMultiByte(CP_UTF8, 0, words[1], -1, url, sizeof(url), NULL, NULL);
  fputs(url, file);
  fclose(file);
  return 0;
}
