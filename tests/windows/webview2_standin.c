/* A stand-in for WebView2Loader.dll, for the window's tests under Wine, where no WebView2 runtime
 * exists. Copied beside the program as WebView2Loader.dll, it answers the window's calls the way
 * the runtime does (callbacks arrive later, from the window's own message loop) and plays the part
 * of the page: once the window navigates, it asks for the page's files, sends bridge calls, tries
 * links and a new window, then closes the window. Everything it sees goes, a JSON object a line,
 * to the file named by MORVANE_STANDIN_REPORT; the bodies it was served go to files beside it.
 * It implements only the methods the window calls: any other is an empty slot, and calling one
 * ends the test with a crash that names it. */
#include <windows.h>
#include <shlwapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "WebView2.h"

/* ---- the report ---- */

static FILE* report;
/* Filled in from MORVANE_STANDIN_REPORT before the scenario can run; request() adds a suffix to
   it, so a report named report.jsonl puts the first body in report.jsonl.body-0. */
static wchar_t report_path[MAX_PATH];

static void write_text(const wchar_t* text) {
  char utf8[65536];
  int length = text ? WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof(utf8), NULL, NULL) : 0;
  if (!text) {
    fputs("null", report);
    return;
  }
  fputc('"', report);
  /* A length of -1 makes the conversion count the terminating zero too, so the loop stops one
     short of length. */
  for (int i = 0; i < length - 1; ++i) {
    /* Without the cast, where char is signed, the bytes of a non-ASCII letter would be negative,
       pass the test for control characters below and be escaped one by one. */
    unsigned char c = (unsigned char)utf8[i];
    if (c == '"' || c == '\\') fprintf(report, "\\%c", c);
    else if (c < 0x20) fprintf(report, "\\u%04x", c);
    else fputc(c, report);
  }
  fputc('"', report);
}

/* A line {"event": event, name: text}. */
static void record(const char* event, const char* name, const wchar_t* text) {
  /* The event and the name are written without escaping, so they have to be plain literals; text
     goes through write_text. A NULL name leaves the second field out, while a NULL text with a
     name is written as null. */
  fprintf(report, "{\"event\":\"%s\"", event);
  if (name) {
    fprintf(report, ",\"%s\":", name);
    write_text(text);
  }
  fputs("}\n", report);
  /* Flushing line by line keeps what was reported so far in the file even if the process crashes
     or is terminated right after. */
  fflush(report);
}

static void record_number(const char* event, const char* name, long long value) {
  fprintf(report, "{\"event\":\"%s\",\"%s\":%lld}\n", event, name, value);
  fflush(report);
}

/* COM's rule for strings handed out through a pointer is that the caller frees them with
   CoTaskMemFree, so a getter must not give away its literal or its own buffer. The text may not be
   NULL. */
static wchar_t* copy_for_caller(const wchar_t* text) {
  size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
  wchar_t* copy = CoTaskMemAlloc(bytes);
  memcpy(copy, text, bytes);
  return copy;
}

/* ---- COM basics: objects live as long as the process, so counting is only pretended ---- */

static ULONG STDMETHODCALLTYPE keep(void* self) {
  (void)self;
  /* The same answer serves AddRef and Release. The count never seems to reach zero, which suits
     objects that are static or, like the event arguments, on the stack. */
  return 1;
}

/* Makes Type_query, the QueryInterface of one interface. It answers with the object itself for
   IUnknown and the ids listed, so an id may be listed only if Type is that interface or derives
   from it, because the same method table then serves both. For another id it clears the pointer
   and returns E_NOINTERFACE, as COM asks. */
#define QUERY(Type, ...)                                                                  \
  static HRESULT STDMETHODCALLTYPE Type##_query(Type* self, REFIID id, void** out) {     \
    const IID* known[] = {&IID_IUnknown, __VA_ARGS__};                                    \
    for (size_t i = 0; i < sizeof(known) / sizeof(known[0]); ++i) {                       \
      if (IsEqualIID(id, known[i])) {                                                     \
        *out = self;                                                                      \
        return S_OK;                                                                      \
      }                                                                                   \
    }                                                                                     \
    *out = NULL;                                                                          \
    return E_NOINTERFACE;                                                                 \
  }

/* Fills the three IUnknown slots a method table starts with. The casts let the one keep() stand in
   for the typed AddRef and Release of each interface. It refers to Type_query, so QUERY for the
   same type has to come first. Slots that a table doesn't name after this are left NULL. */
#define BASICS(Type)                                                                   \
  .QueryInterface = Type##_query, .AddRef = (ULONG(STDMETHODCALLTYPE*)(Type*))keep, \
  .Release = (ULONG(STDMETHODCALLTYPE*)(Type*))keep

/* ---- settings ---- */

#define SETTING(Type, Name)                                                        \
  static HRESULT STDMETHODCALLTYPE put_##Name(Type* self, BOOL value) {           \
    (void)self;                                                                    \
    fprintf(report, "{\"event\":\"setting\",\"name\":\"" #Name "\",\"value\":%s}\n", value ? "true" : "false"); \
    fflush(report);                                                                \
    return S_OK;                                                                   \
  }

/* Settings4 extends the three earlier settings interfaces, so one object can answer to the four
   ids: get_Settings hands it out as the oldest, and the window may then ask it for a newer one. */
QUERY(ICoreWebView2Settings4, &IID_ICoreWebView2Settings, &IID_ICoreWebView2Settings2, &IID_ICoreWebView2Settings3,
      &IID_ICoreWebView2Settings4)
SETTING(ICoreWebView2Settings4, AreDevToolsEnabled)
SETTING(ICoreWebView2Settings4, AreDefaultContextMenusEnabled)
SETTING(ICoreWebView2Settings4, IsStatusBarEnabled)
SETTING(ICoreWebView2Settings4, IsZoomControlEnabled)
SETTING(ICoreWebView2Settings4, AreBrowserAcceleratorKeysEnabled)
SETTING(ICoreWebView2Settings4, IsGeneralAutofillEnabled)
SETTING(ICoreWebView2Settings4, IsPasswordAutosaveEnabled)

static ICoreWebView2Settings4Vtbl settings_vtbl = {
    BASICS(ICoreWebView2Settings4),
    .put_AreDevToolsEnabled = put_AreDevToolsEnabled,
    .put_AreDefaultContextMenusEnabled = put_AreDefaultContextMenusEnabled,
    .put_IsStatusBarEnabled = put_IsStatusBarEnabled,
    .put_IsZoomControlEnabled = put_IsZoomControlEnabled,
    .put_AreBrowserAcceleratorKeysEnabled = put_AreBrowserAcceleratorKeysEnabled,
    .put_IsGeneralAutofillEnabled = put_IsGeneralAutofillEnabled,
    .put_IsPasswordAutosaveEnabled = put_IsPasswordAutosaveEnabled,
};
/* One object is enough, as it holds no values: a setter reports what it was given and forgets it. */
static ICoreWebView2Settings4 settings = {&settings_vtbl};

/* ---- event arguments ---- */

typedef struct {
  /* The interface has to stay the first member. The window holds a pointer to iface, and the
     methods cast it back to the whole struct, which works only while both have the same address.
     The other argument structs and Response follow the same rule. */
  ICoreWebView2NavigationStartingEventArgs iface;
  /* Borrowed from the scenario; the getter hands out a copy. */
  const wchar_t* uri;
  /* Starts as FALSE and changes only if the handler calls put_Cancel, so a handler that does
     nothing lets the navigation go on. */
  BOOL cancel;
} NavigationArgs;

QUERY(ICoreWebView2NavigationStartingEventArgs, &IID_ICoreWebView2NavigationStartingEventArgs)
static HRESULT STDMETHODCALLTYPE navigation_uri(ICoreWebView2NavigationStartingEventArgs* self, LPWSTR* uri) {
  *uri = copy_for_caller(((NavigationArgs*)self)->uri);
  return S_OK;
}
static HRESULT STDMETHODCALLTYPE navigation_cancel(ICoreWebView2NavigationStartingEventArgs* self, BOOL cancel) {
  ((NavigationArgs*)self)->cancel = cancel;
  return S_OK;
}
static ICoreWebView2NavigationStartingEventArgsVtbl navigation_vtbl = {
    BASICS(ICoreWebView2NavigationStartingEventArgs),
    .get_Uri = navigation_uri,
    .put_Cancel = navigation_cancel,
};

/* A new window left unhandled is one the real runtime would open itself; handled is how the window
   says it has dealt with the request. */
typedef struct {
  ICoreWebView2NewWindowRequestedEventArgs iface;
  const wchar_t* uri;
  BOOL handled;
} NewWindowArgs;

QUERY(ICoreWebView2NewWindowRequestedEventArgs, &IID_ICoreWebView2NewWindowRequestedEventArgs)
static HRESULT STDMETHODCALLTYPE new_window_uri(ICoreWebView2NewWindowRequestedEventArgs* self, LPWSTR* uri) {
  *uri = copy_for_caller(((NewWindowArgs*)self)->uri);
  return S_OK;
}
static HRESULT STDMETHODCALLTYPE new_window_handled(ICoreWebView2NewWindowRequestedEventArgs* self, BOOL handled) {
  ((NewWindowArgs*)self)->handled = handled;
  return S_OK;
}
static ICoreWebView2NewWindowRequestedEventArgsVtbl new_window_vtbl = {
    BASICS(ICoreWebView2NewWindowRequestedEventArgs),
    .get_Uri = new_window_uri,
    .put_Handled = new_window_handled,
};

/* The source is the address of the document a message claims to come from. It is kept apart from
   the message so the scenario can send the same call from the app's page and from a foreign one. */
typedef struct {
  ICoreWebView2WebMessageReceivedEventArgs iface;
  const wchar_t* source;
  const wchar_t* json;
} MessageArgs;

QUERY(ICoreWebView2WebMessageReceivedEventArgs, &IID_ICoreWebView2WebMessageReceivedEventArgs)
static HRESULT STDMETHODCALLTYPE message_source(ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* source) {
  *source = copy_for_caller(((MessageArgs*)self)->source);
  return S_OK;
}
static HRESULT STDMETHODCALLTYPE message_json(ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* json) {
  *json = copy_for_caller(((MessageArgs*)self)->json);
  return S_OK;
}
static ICoreWebView2WebMessageReceivedEventArgsVtbl message_vtbl = {
    BASICS(ICoreWebView2WebMessageReceivedEventArgs),
    .get_Source = message_source,
    .get_WebMessageAsJson = message_json,
};

/* What CreateWebResourceResponse made: the window hands it back through put_Response. */
typedef struct {
  ICoreWebView2WebResourceResponse iface;
  /* Holds a counted reference taken in environment_response, or NULL for an answer without a body.
     request() reads it to its end. */
  IStream* content;
  int status;
  /* Room for 63 characters and the terminator; the headers below get 4095. Longer text is cut, not
     refused. */
  wchar_t reason[64];
  wchar_t headers[4096];
} Response;

QUERY(ICoreWebView2WebResourceResponse, &IID_ICoreWebView2WebResourceResponse)
static ICoreWebView2WebResourceResponseVtbl response_vtbl = {BASICS(ICoreWebView2WebResourceResponse)};

typedef struct {
  ICoreWebView2WebResourceRequest iface;
  const wchar_t* uri;
} Request;

QUERY(ICoreWebView2WebResourceRequest, &IID_ICoreWebView2WebResourceRequest)
static HRESULT STDMETHODCALLTYPE request_uri(ICoreWebView2WebResourceRequest* self, LPWSTR* uri) {
  *uri = copy_for_caller(((Request*)self)->uri);
  return S_OK;
}
static ICoreWebView2WebResourceRequestVtbl request_vtbl = {BASICS(ICoreWebView2WebResourceRequest),
                                                           .get_Uri = request_uri};

/* Carries the request by value, so the pointer get_Request gives out is good only while request()
   is still running, which covers the handler's whole call. */
typedef struct {
  ICoreWebView2WebResourceRequestedEventArgs iface;
  Request request;
  /* Stays NULL when the handler leaves the request alone; request() then reports "answered":false. */
  Response* response;
} ResourceArgs;

QUERY(ICoreWebView2WebResourceRequestedEventArgs, &IID_ICoreWebView2WebResourceRequestedEventArgs)
static HRESULT STDMETHODCALLTYPE resource_request(ICoreWebView2WebResourceRequestedEventArgs* self,
                                                  ICoreWebView2WebResourceRequest** request) {
  *request = &((ResourceArgs*)self)->request.iface;
  return S_OK;
}
static HRESULT STDMETHODCALLTYPE resource_response(ICoreWebView2WebResourceRequestedEventArgs* self,
                                                   ICoreWebView2WebResourceResponse* response) {
  ((ResourceArgs*)self)->response = (Response*)response;
  return S_OK;
}
static ICoreWebView2WebResourceRequestedEventArgsVtbl resource_vtbl = {
    BASICS(ICoreWebView2WebResourceRequestedEventArgs),
    .get_Request = resource_request,
    .put_Response = resource_response,
};

/* ---- the view ---- */

static ICoreWebView2NavigationStartingEventHandler* on_navigation;
/* The same handler type as on_navigation, but kept in its own slot so that play() can send a
   frame's navigation to the frame handler alone. */
static ICoreWebView2NavigationStartingEventHandler* on_frame_navigation;
static ICoreWebView2NewWindowRequestedEventHandler* on_new_window;
static ICoreWebView2WebMessageReceivedEventHandler* on_message;
static ICoreWebView2WebResourceRequestedEventHandler* on_resource;
static ICoreWebView2WindowCloseRequestedEventHandler* on_close_requested;
/* The window that asked for the controller. Its place is reported when it asks, and finish() sends
   it the closing message. */
static HWND parent;
/* Goes up by one for each message the window posts back to the page; finish() compares it with
   calls. */
static int replies;

/* Declared early because Navigate starts the scenario, while the scenario needs the view whose
   table contains Navigate. */
static void start_scenario(void);

QUERY(ICoreWebView2, &IID_ICoreWebView2)
static HRESULT STDMETHODCALLTYPE view_settings(ICoreWebView2* self, ICoreWebView2Settings** out) {
  (void)self;
  *out = (ICoreWebView2Settings*)&settings;
  return S_OK;
}
/* Only sets the scenario's timer going, so Navigate returns to the window before the first page
   event arrives. By the time that timer fires the window must have registered its handlers, since
   the scenario calls them directly. The address is reported but doesn't change what the scenario
   does. */
static HRESULT STDMETHODCALLTYPE view_navigate(ICoreWebView2* self, LPCWSTR uri) {
  (void)self;
  record("navigate", "uri", uri);
  start_scenario();
  return S_OK;
}

/* Keeps a handler the window registers: the window lets go of its own reference. */
#define HANDLER(name, Handler, slot)                                                               \
  static HRESULT STDMETHODCALLTYPE name(ICoreWebView2* self, Handler* handler, EventRegistrationToken* token) { \
    (void)self;                                                                                    \
    handler->lpVtbl->AddRef(handler);                                                              \
    slot = handler;                                                                                \
    token->value = 1;                                                                              \
    record("handler", "name", L## #name);                                                          \
    return S_OK;                                                                                   \
  }
/* The name given here becomes both the function and the text in the report, for example
   {"event":"handler","name":"add_NavigationStarting"}. A slot holds one handler, so registering
   again would replace the earlier one. The token is 1 throughout, as the view's table has no
   method here that would take it back. */
HANDLER(add_NavigationStarting, ICoreWebView2NavigationStartingEventHandler, on_navigation)
HANDLER(add_FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler, on_frame_navigation)
HANDLER(add_NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler, on_new_window)
HANDLER(add_WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler, on_message)
HANDLER(add_WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler, on_resource)
HANDLER(add_WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler, on_close_requested)

static HRESULT STDMETHODCALLTYPE view_filter(ICoreWebView2* self, const LPCWSTR uri,
                                             const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  (void)self;
  /* The context goes out as its number in the WebView2 enumeration, ahead of the address pattern
     the window wants to serve. */
  fprintf(report, "{\"event\":\"filter\",\"context\":%d,\"uri\":", (int)context);
  write_text(uri);
  fputs("}\n", report);
  fflush(report);
  return S_OK;
}
/* There is no script engine here, so the script is reported instead of run and the test looks for
   what it needs in the text. The completion handler isn't called. */
static HRESULT STDMETHODCALLTYPE view_script(ICoreWebView2* self, LPCWSTR script,
                                             ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) {
  (void)self;
  (void)done;
  record("script", "text", script);
  return S_OK;
}
/* The reply is JSON already, so it goes into the line without quotes and the test reads it as a
   nested object: {"id":5,"ok":true} becomes {"event":"reply","message":{"id":5,"ok":true}}. */
static HRESULT STDMETHODCALLTYPE view_post_json(ICoreWebView2* self, LPCWSTR json) {
  (void)self;
  char utf8[65536];
  WideCharToMultiByte(CP_UTF8, 0, json, -1, utf8, sizeof(utf8), NULL, NULL);
  fprintf(report, "{\"event\":\"reply\",\"message\":%s}\n", utf8);
  fflush(report);
  /* Counted whatever the id or the result, so a refusal brings the scenario as close to its end as
     a success. */
  ++replies;
  return S_OK;
}
static ICoreWebView2Vtbl view_vtbl = {
    BASICS(ICoreWebView2),
    .get_Settings = view_settings,
    .Navigate = view_navigate,
    .add_NavigationStarting = add_NavigationStarting,
    .add_FrameNavigationStarting = add_FrameNavigationStarting,
    .add_NewWindowRequested = add_NewWindowRequested,
    .add_WebMessageReceived = add_WebMessageReceived,
    .add_WebResourceRequested = add_WebResourceRequested,
    .add_WindowCloseRequested = add_WindowCloseRequested,
    .AddWebResourceRequestedFilter = view_filter,
    .AddScriptToExecuteOnDocumentCreated = view_script,
    .PostWebMessageAsJson = view_post_json,
};
/* The same object is what the controller hands out and what the handlers receive as their sender. */
static ICoreWebView2 view = {&view_vtbl};

/* ---- the controller ---- */

QUERY(ICoreWebView2Controller, &IID_ICoreWebView2Controller)
static HRESULT STDMETHODCALLTYPE controller_visible(ICoreWebView2Controller* self, BOOL visible) {
  (void)self;
  /* Goes out as the number the window passed, so the report has 1 or 0 here where the settings
     have true or false. */
  record_number("visible", "value", visible);
  return S_OK;
}
static HRESULT STDMETHODCALLTYPE controller_bounds(ICoreWebView2Controller* self, RECT bounds) {
  (void)self;
  /* The right and bottom edges lie just outside the rectangle, so the plain difference is the
     size: 0 to 900 is 900 wide. */
  fprintf(report, "{\"event\":\"bounds\",\"width\":%ld,\"height\":%ld}\n", bounds.right - bounds.left,
          bounds.bottom - bounds.top);
  fflush(report);
  return S_OK;
}
/* Has nothing to report, but the slot must be filled because the window calls it; an empty one
   would crash the test. */
static HRESULT STDMETHODCALLTYPE controller_moved(ICoreWebView2Controller* self) {
  (void)self;
  return S_OK;
}
static HRESULT STDMETHODCALLTYPE controller_close(ICoreWebView2Controller* self) {
  (void)self;
  /* Without a name the line is just {"event":"controller closed"}; the test counts these lines to
     see that closing happened once. */
  record("controller closed", NULL, NULL);
  return S_OK;
}
static HRESULT STDMETHODCALLTYPE controller_view(ICoreWebView2Controller* self, ICoreWebView2** out) {
  (void)self;
  *out = &view;
  return S_OK;
}
static ICoreWebView2ControllerVtbl controller_vtbl = {
    BASICS(ICoreWebView2Controller),
    .put_IsVisible = controller_visible,
    .put_Bounds = controller_bounds,
    .NotifyParentWindowPositionChanged = controller_moved,
    .Close = controller_close,
    .get_CoreWebView2 = controller_view,
};
static ICoreWebView2Controller controller = {&controller_vtbl};

/* ---- the environment ---- */

static ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* controller_made;
/* Both completion handlers are kept with a reference of their own from the request until the timer
   delivers the answer, since the window may release its own as soon as the request returns. */
static ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environment_made;

static void CALLBACK hand_controller(HWND window, UINT message, UINT_PTR timer, DWORD time);

QUERY(ICoreWebView2Environment, &IID_ICoreWebView2Environment)
static HRESULT STDMETHODCALLTYPE environment_controller(ICoreWebView2Environment* self, HWND parent_window,
                                                        ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) {
  (void)self;
  parent = parent_window;
  RECT place;
  /* Measured at the moment the window asks for its view, in screen coordinates, so the report
     shows where the window first stood and whether it was visible by then. */
  GetWindowRect(parent, &place);
  fprintf(report, "{\"event\":\"parent\",\"left\":%ld,\"top\":%ld,\"right\":%ld,\"bottom\":%ld,\"visible\":%s}\n",
          place.left, place.top, place.right, place.bottom, IsWindowVisible(parent) ? "true" : "false");
  fflush(report);
  done->lpVtbl->AddRef(done);
  controller_made = done;
  /* A timer without a window belongs to the calling thread and fires from that thread's message
     loop. The window therefore gets its controller only after this call has returned and the loop
     runs again, as with the real runtime. */
  SetTimer(NULL, 0, 10, hand_controller);
  return S_OK;
}
static HRESULT STDMETHODCALLTYPE environment_response(ICoreWebView2Environment* self, IStream* content, int status,
                                                      LPCWSTR reason, LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** out) {
  (void)self;
  Response* response = calloc(1, sizeof(Response));
  response->iface.lpVtbl = &response_vtbl;
  response->content = content;
  /* The window may let go of its stream once it has the response. This reference keeps the content
     readable until request() gets to it. */
  if (content) content->lpVtbl->AddRef(content);
  response->status = status;
  /* Copies at most 63 characters and adds the terminator. A NULL reason or NULL headers become an
     empty string, so the report has "" and not null. */
  lstrcpynW(response->reason, reason ? reason : L"", 64);
  lstrcpynW(response->headers, headers ? headers : L"", 4096);
  *out = &response->iface;
  return S_OK;
}
static ICoreWebView2EnvironmentVtbl environment_vtbl = {
    BASICS(ICoreWebView2Environment),
    .CreateCoreWebView2Controller = environment_controller,
    .CreateWebResourceResponse = environment_response,
};
static ICoreWebView2Environment environment = {&environment_vtbl};

static void CALLBACK hand_controller(HWND window, UINT message, UINT_PTR timer, DWORD time) {
  (void)window, (void)message, (void)time;
  /* A timer repeats until it is killed. Without this the window would be handed a controller again
     every 10 milliseconds. */
  KillTimer(NULL, timer);
  controller_made->lpVtbl->Invoke(controller_made, S_OK, &controller);
}

static void CALLBACK hand_environment(HWND window, UINT message, UINT_PTR timer, DWORD time) {
  (void)window, (void)message, (void)time;
  /* Stops the repeat before calling out, so a message loop run inside the handler can't deliver
     the environment twice. */
  KillTimer(NULL, timer);
  environment_made->lpVtbl->Invoke(environment_made, S_OK, &environment);
}

/* Reports each custom scheme the window registers before the environment exists. When there are no
   options, or they don't offer the interface that carries schemes, one "schemes" line marks that;
   it differs from "scheme", so the test then counts zero schemes. */
static void record_options(ICoreWebView2EnvironmentOptions* options) {
  ICoreWebView2EnvironmentOptions4* schemes = NULL;
  if (!options || FAILED(options->lpVtbl->QueryInterface(options, &IID_ICoreWebView2EnvironmentOptions4,
                                                          (void**)&schemes))) {
    record("schemes", NULL, NULL);
    return;
  }
  UINT32 count = 0;
  ICoreWebView2CustomSchemeRegistration** registrations = NULL;
  schemes->lpVtbl->GetCustomSchemeRegistrations(schemes, &count, &registrations);
  for (UINT32 i = 0; i < count; ++i) {
    ICoreWebView2CustomSchemeRegistration* one = registrations[i];
    LPWSTR name = NULL;
    BOOL secure = FALSE, authority = FALSE;
    UINT32 origin_count = 0;
    LPWSTR* origins = NULL;
    one->lpVtbl->get_SchemeName(one, &name);
    one->lpVtbl->get_TreatAsSecure(one, &secure);
    one->lpVtbl->get_HasAuthorityComponent(one, &authority);
    one->lpVtbl->GetAllowedOrigins(one, &origin_count, &origins);
    fprintf(report, "{\"event\":\"scheme\",\"secure\":%s,\"authority\":%s,\"origins\":[", secure ? "true" : "false",
            authority ? "true" : "false");
    for (UINT32 o = 0; o < origin_count; ++o) {
      /* A comma goes before each origin except the first, which keeps a list of none or one valid
         JSON as well. */
      if (o) fputc(',', report);
      write_text(origins[o]);
    }
    fputs("],\"name\":", report);
    write_text(name);
    fputs("}\n", report);
    fflush(report);
  }
}

/* Answers like a loader that has found a runtime: success and a version text in memory the caller
   frees. The folder makes no difference. */
__declspec(dllexport) HRESULT STDAPICALLTYPE GetAvailableCoreWebView2BrowserVersionString(PCWSTR folder,
                                                                                          LPWSTR* version) {
  (void)folder;
  *version = copy_for_caller(L"0.0.0.0 stand-in");
  return S_OK;
}

/* Opens the report, so this has to run before the objects above are used: their methods write to
   it without checking. If the variable isn't set or the file can't be opened, it fails at once,
   keeps no handler and starts no timer. The "w" mode empties a report left at the same path. */
__declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
  (void)browser_folder;
  if (!GetEnvironmentVariableW(L"MORVANE_STANDIN_REPORT", report_path, MAX_PATH)) return E_FAIL;
  report = _wfopen(report_path, L"w");
  if (!report) return E_FAIL;
  record("environment", "userDataFolder", user_data_folder);
  record_options(options);
  done->lpVtbl->AddRef(done);
  environment_made = done;
  /* The environment arrives through the message loop, like the controller after it, so the
     window's code has to cope with both coming late. */
  SetTimer(NULL, 0, 10, hand_environment);
  return S_OK;
}

/* ---- the scenario: what a page and a user do ---- */

static void navigate(ICoreWebView2NavigationStartingEventHandler* handler, const char* kind, const wchar_t* uri) {
  /* The arguments can live on the stack because Invoke is a plain call: when it returns, the
     handler has read the address and made its choice in cancel. */
  NavigationArgs args = {{&navigation_vtbl}, uri, FALSE};
  handler->lpVtbl->Invoke(handler, &view, &args.iface);
  /* Written after the handler has run, so whatever the window caused to be reported meanwhile
     stands above this line. */
  fprintf(report, "{\"event\":\"%s\",\"cancelled\":%s,\"uri\":", kind, args.cancel ? "true" : "false");
  write_text(uri);
  fputs("}\n", report);
  fflush(report);
}

static void open_new_window(const wchar_t* uri) {
  NewWindowArgs args = {{&new_window_vtbl}, uri, FALSE};
  on_new_window->lpVtbl->Invoke(on_new_window, &view, &args.iface);
  fprintf(report, "{\"event\":\"new window\",\"handled\":%s,\"uri\":", args.handled ? "true" : "false");
  write_text(uri);
  fputs("}\n", report);
  fflush(report);
}

/* Asks for a file as the page would; its body goes to {report}.body-{n}. Answers the body's
 * first asset reference when asked to find one. */
static void request(const wchar_t* uri, int n, wchar_t* asset, size_t asset_size) {
  /* The nested braces give the arguments their table, then the request inside them its own table
     and address, and last a response that isn't there yet. */
  ResourceArgs args = {{&resource_vtbl}, {{&request_vtbl}, uri}, NULL};
  on_resource->lpVtbl->Invoke(on_resource, &view, &args.iface);
  /* Starts the line before the outcome is known; both paths below have to finish it with a closing
     brace and a newline. */
  fputs("{\"event\":\"resource\",\"uri\":", report);
  write_text(uri);
  if (!args.response) {
    fputs(",\"answered\":false}\n", report);
    fflush(report);
    return;
  }
  wchar_t body_path[MAX_PATH + 16];
  swprintf(body_path, MAX_PATH + 16, L"%ls.body-%d", report_path, n);
  /* Four mebibytes would overflow a usual one-mebibyte stack, hence static. The buffer is shared
     by the requests in turn, and size tells how much of it belongs to this one. */
  static char body[4 << 20];
  ULONG size = 0;
  if (args.response->content) {
    ULONG got = 0;
    /* A stream may return less than asked, so reading goes on until nothing comes. The end can be
       reported as a success with zero bytes, which is why got is tested as well. The room left
       shrinks with size, so a longer body is cut at the buffer's end. */
    while (SUCCEEDED(args.response->content->lpVtbl->Read(args.response->content, body + size,
                                                         (ULONG)sizeof(body) - size, &got)) &&
           got > 0) {
      size += got;
    }
  }
  /* Binary mode matters: text mode would turn each \n into \r\n, and the test compares the body
     with the page's file byte for byte. */
  FILE* out = _wfopen(body_path, L"wb");
  fwrite(body, 1, size, out);
  fclose(out);
  fprintf(report, ",\"answered\":true,\"status\":%d,\"size\":%lu,\"reason\":", args.response->status, size);
  write_text(args.response->reason);
  fputs(",\"headers\":", report);
  write_text(args.response->headers);
  fputs(",\"body\":", report);
  write_text(body_path);
  fputs("}\n", report);
  fflush(report);
  if (!asset) return;
  /* strstr needs a terminator. If the body fills the buffer, its last byte gives way, which does
     no harm to the copy on disk because that is already written. */
  body[size < sizeof(body) ? size : sizeof(body) - 1] = 0;
  const char* found = strstr(body, "/assets/");
  const char* end = found ? strpbrk(found, "\"' >") : NULL;
  if (found && end) {
    char reference[512] = "morvane://app";
    /* The prefix has 13 characters and at most 400 are added, so with the terminator 414 of the
       512 bytes are used. */
    strncat(reference, found, (size_t)(end - found) < 400 ? (size_t)(end - found) : 400);
    /* The caller's buffer is written only when a reference was found, so it has to be empty
       beforehand for the caller to tell. */
    MultiByteToWideChar(CP_UTF8, 0, reference, -1, asset, (int)asset_size);
  }
}

static void post(const wchar_t* source, const wchar_t* json) {
  /* Delivers the message; an answer comes separately through view_post_json, possibly after this
     has returned. */
  MessageArgs args = {{&message_vtbl}, source, json};
  on_message->lpVtbl->Invoke(on_message, &view, &args.iface);
}

/* The app's own address, used as the first file asked for and as the source of the messages that
   should be accepted. */
static const wchar_t* page = L"morvane://app/index.html";
/* How many of the posted messages should get a reply. */
static int calls;
static DWORD waiting_since;

/* Runs every 20 milliseconds until the replies are in or 20 seconds have passed. Running out of
   time still reports the count and closes the window, so a missing reply shows up as a low number
   and not as a test that hangs. */
static void CALLBACK finish(HWND window, UINT message, UINT_PTR timer, DWORD time) {
  (void)window, (void)message;
  /* The timer's time and GetTickCount use the same clock. The unsigned difference stays right when
     that clock wraps: from 0xFFFFFF00 to 0x100 is 512 milliseconds. */
  if (replies < calls && time - waiting_since < 20000) return;
  KillTimer(NULL, timer);
  record_number("replies", "count", replies);
  record("closing", NULL, NULL);
  /* Posted, not sent, so the window closes from its own loop after this callback has returned, as
     it would for a user. */
  PostMessageW(parent, WM_CLOSE, 0, 0);
}

/* Plays the steps in a fixed order, and the test relies on it: it finds the resource lines by
   position, 0 to 4, and the replies by the ids given here. */
static void CALLBACK play(HWND window, UINT message, UINT_PTR timer, DWORD time) {
  (void)window, (void)message, (void)time;
  KillTimer(NULL, timer);
  navigate(on_navigation, "navigation", page);
  navigate(on_navigation, "navigation", L"about:blank");
  navigate(on_navigation, "navigation", L"https://example.com/docs");
  navigate(on_navigation, "navigation", L"file:///C:/windows/win.ini");
  navigate(on_navigation, "navigation", L"javascript:alert(1)");
  /* Frames are tried with a foreign page and then with the app's own, so the test sees one refusal
     and one pass. */
  navigate(on_frame_navigation, "frame navigation", L"https://example.com/frame");
  navigate(on_frame_navigation, "frame navigation", L"morvane://app/index.html#frame");
  open_new_window(L"https://example.com/new");
  open_new_window(page);

  /* Stays empty unless the first request finds an asset in the page. */
  wchar_t asset[512] = L"";
  request(page, 0, asset, 512);
  request(L"morvane://app/", 1, NULL, 0);
  /* A query and a fragment are no part of the file's name: the test expects the same bytes as for
     index.html. */
  request(L"morvane://app/index.html?view=all#top", 2, NULL, 0);
  request(L"morvane://app/no-such-file.js", 3, NULL, 0);
  /* A fifth request is made only if the page refers to an asset. The test insists on five, so a
     page without one fails there. */
  if (asset[0]) request(asset, 4, NULL, 0);

  /* args is JSON text inside a JSON string, hence the doubled escapes: after one decoding it reads
     {"client":"cursor"}, which has to be decoded again. */
  post(page, L"{\"kind\":\"invoke\",\"name\":\"list_servers\",\"args\":\"{\\\"client\\\":\\\"cursor\\\"}\",\"id\":1}");
  /* The same call as before, but from a foreign source; the test expects "Not allowed" under id 2. */
  post(L"https://example.com/", L"{\"kind\":\"invoke\",\"name\":\"list_servers\",\"args\":\"{\\\"client\\\":\\\"cursor\\\"}\",\"id\":2}");
  post(page, L"{\"kind\":\"invoke\",\"name\":\"no_such_command\",\"args\":\"{}\",\"id\":3}");
  post(page, L"{\"kind\":\"invoke\",\"name\":\"list_servers\",\"args\":\"not json\",\"id\":4}");
  post(page, L"{\"kind\":\"clipboard\",\"id\":5}");
  /* Valid JSON without an id, so nothing could be answered; it is left out of the count below. */
  post(page, L"[\"not a call\"]");
  /* The folder dialog: the test answers it. */
  post(page, L"{\"kind\":\"invoke\",\"name\":\"add_project\",\"args\":\"{\\\"appId\\\":\\\"cursor\\\"}\",\"id\":6}");
  /* Seven messages went out and six of them carry an id. Replies that came back while posting are
     already in the replies counter, so setting this afterwards loses none. */
  calls = 6;
  waiting_since = GetTickCount();
  SetTimer(NULL, 0, 20, finish);
}

/* Fires once, as play() kills the timer first thing. */
static void start_scenario(void) { SetTimer(NULL, 0, 10, play); }
