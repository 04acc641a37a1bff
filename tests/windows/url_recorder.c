/* Stands in for the user's browser in the window's tests: registered as the program that opens
 * web links, it appends the link it was asked to open to the file MORVANE_OPENED_URLS names. */
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>

int main(void) {
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  wchar_t path[MAX_PATH];
  if (count < 2 || !GetEnvironmentVariableW(L"MORVANE_OPENED_URLS", path, MAX_PATH)) return 1;
  FILE* file = _wfopen(path, L"ab");
  if (!file) return 1;
  char url[4096];
  WideCharToMultiByte(CP_UTF8, 0, words[1], -1, url, sizeof(url), NULL, NULL);
  fprintf(file, "%s\n", url);
  fclose(file);
  return 0;
}
