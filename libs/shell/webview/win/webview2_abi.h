/*
 * Lets the shell call the WebView2 runtime through C++ vtables that match the runtime's binary
 * layout, with no SDK header. Control starts with an environment, which hands a controller to a
 * completion handler; the controller gives the web view, and the web view gives the settings and
 * takes the event handlers. The environment, controller, view, settings and argument types are
 * implemented by the runtime and called by the shell, while the handler types are implemented by
 * the shell and called back through Invoke. The order of the virtual methods is the contract: a
 * line moved, added or dropped shifts every later slot, and calls then land on the wrong function.
 * The trailing numbers count from 3 because IUnknown takes slots 0 to 2.
 */
#pragma once
// Our declarations of the WebView2 COM interfaces this shell uses, from the public documentation
// of their ABI: IIDs, bases and the slot order. Methods we never call keep their slot with an
// empty parameter list; only the slots we call carry their real parameters.

#include <windows.h>
#include <objidl.h>
#include <unknwn.h>

#include <cstdint>

namespace shell::webview::wv2 {

// The empty parameter list is not the real signature, so a slot made this way must be given its
// true parameters before anyone calls it. Names must also stay unique along an inheritance chain:
// repeating one with the same signature in a derived interface overrides the inherited slot
// instead of adding a new one, and every later number is then off by one.
#define TAMBERLO_WV2_SLOT(name) virtual HRESULT STDMETHODCALLTYPE name() = 0

// Passed by value across the ABI, so the size of four bytes and the order, alpha first, must stay.
// Opaque red is {255, 255, 0, 0}.
struct Color {
    BYTE a, r, g, b;
};
// An add_ method fills this in, and the matching remove_ method takes it back by value. Keep one
// for each registration, since it is the only handle for undoing it.
struct RegistrationToken {
    std::int64_t value;
};
// The fixed 32-bit base keeps the argument the width the ABI expects, whatever values are listed.
enum ResourceContext : std::int32_t { kResourceContextAll = 0 };

// The handlers below mention these types before they are defined. They use them only through
// pointers, so incomplete types are enough.
struct IEnvironment;
struct IController;
struct IWebView;
struct IWebResourceResponse;

// Invoke receives the outcome of an asynchronous creation. Look at error before using environment,
// and call AddRef on the pointer to keep it after Invoke returns, because the argument is only
// lent for the call.
struct IEnvironmentCompletedHandler : IUnknown {
    // A static member adds nothing to the object or its vtable, so the layout stays pure COM. It
    // also lets generic code write T::iid for QueryInterface, both when asking for an interface
    // and when a handler answers for its own.
    static constexpr GUID iid = {0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error, IEnvironment* environment) = 0;
};

struct IControllerCompletedHandler : IUnknown {
    static constexpr GUID iid = {0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error, IController* controller) = 0;
};

struct IEnvironment : IUnknown {
    static constexpr GUID iid = {0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
    // The returned HRESULT only tells whether the creation was started. The controller itself, or
    // a later failure, comes through the handler.
    virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(HWND parent, IControllerCompletedHandler* handler) = 0;  // 3
    // The new response comes back with a reference that the caller must release, also after it has
    // been given to put_Response.
    virtual HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason,
                                                                LPCWSTR headers, IWebResourceResponse** response) = 0;  // 4
    // These uncalled slots at the end complete the interface, so that one derived from it would
    // start at slot 8.
    TAMBERLO_WV2_SLOT(get_BrowserVersionString);          // 5
    TAMBERLO_WV2_SLOT(add_NewBrowserVersionAvailable);    // 6
    TAMBERLO_WV2_SLOT(remove_NewBrowserVersionAvailable); // 7
};

struct IController : IUnknown {
    static constexpr GUID iid = {0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
    TAMBERLO_WV2_SLOT(get_IsVisible);                                   // 3
    virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) = 0;  // 4
    TAMBERLO_WV2_SLOT(get_Bounds);                                      // 5
    // RECT goes by value, not by pointer. Changing that would alter how the argument is passed
    // while still compiling.
    virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;      // 6
    virtual HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* factor) = 0;  // 7
    virtual HRESULT STDMETHODCALLTYPE put_ZoomFactor(double factor) = 0;   // 8
    TAMBERLO_WV2_SLOT(add_ZoomFactorChanged);            // 9
    TAMBERLO_WV2_SLOT(remove_ZoomFactorChanged);         // 10
    TAMBERLO_WV2_SLOT(SetBoundsAndZoomFactor);           // 11
    TAMBERLO_WV2_SLOT(MoveFocus);                        // 12
    TAMBERLO_WV2_SLOT(add_MoveFocusRequested);           // 13
    TAMBERLO_WV2_SLOT(remove_MoveFocusRequested);        // 14
    TAMBERLO_WV2_SLOT(add_GotFocus);                     // 15
    TAMBERLO_WV2_SLOT(remove_GotFocus);                  // 16
    TAMBERLO_WV2_SLOT(add_LostFocus);                    // 17
    TAMBERLO_WV2_SLOT(remove_LostFocus);                 // 18
    TAMBERLO_WV2_SLOT(add_AcceleratorKeyPressed);        // 19
    TAMBERLO_WV2_SLOT(remove_AcceleratorKeyPressed);     // 20
    TAMBERLO_WV2_SLOT(get_ParentWindow);                 // 21
    TAMBERLO_WV2_SLOT(put_ParentWindow);                 // 22
    TAMBERLO_WV2_SLOT(NotifyParentWindowPositionChanged);  // 23
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;                            // 24
    // Gives the caller its own reference to the view, to be released like any other COM out
    // pointer.
    virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(IWebView** webview) = 0;  // 25
};

// Continues the numbering of its base: IController ends at 25, so the first slot here is 26. Get
// it through QueryInterface with this iid and handle failure. A plain cast from IController would
// read past the vtable of a runtime object that lacks these slots.
struct IController2 : IController {
    static constexpr GUID iid = {0xc979903e, 0xd4ca, 0x4228, {0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab}};
    TAMBERLO_WV2_SLOT(get_DefaultBackgroundColor);                                // 26
    virtual HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(Color color) = 0;  // 27
};

// The bases must stay in this chain, since slot 28 is right only after the two slots of
// IController2. The same QueryInterface rule applies.
struct IController3 : IController2 {
    static constexpr GUID iid = {0xf9614724, 0x5d2b, 0x41dc, {0xae, 0xf7, 0x73, 0xd6, 0x2b, 0x51, 0x54, 0x3b}};
    TAMBERLO_WV2_SLOT(get_RasterizationScale);                                  // 28
    // The scale is a factor, not a DPI value: 144 DPI against the base of 96 gives 1.5.
    virtual HRESULT STDMETHODCALLTYPE put_RasterizationScale(double scale) = 0;  // 29
    TAMBERLO_WV2_SLOT(get_ShouldDetectMonitorScaleChanges);                     // 30
    // With TRUE the runtime adjusts the scale itself when the monitor scale changes, so a host
    // that sets its own scale passes FALSE.
    virtual HRESULT STDMETHODCALLTYPE put_ShouldDetectMonitorScaleChanges(BOOL detect) = 0;  // 31
    TAMBERLO_WV2_SLOT(add_RasterizationScaleChanged);     // 32
    TAMBERLO_WV2_SLOT(remove_RasterizationScaleChanged);  // 33
    TAMBERLO_WV2_SLOT(get_BoundsMode);                    // 34
    TAMBERLO_WV2_SLOT(put_BoundsMode);                    // 35
};

// Getters and setters alternate, so the setter of pair k, counted from 0, is slot 4 + 2k: the last
// pair, k = 8, gives 20. The values are BOOL, a 32-bit int, and not the one-byte C++ bool.
struct ISettings : IUnknown {
    static constexpr GUID iid = {0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
    TAMBERLO_WV2_SLOT(get_IsScriptEnabled);                                   // 3
    virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL value) = 0;     // 4
    TAMBERLO_WV2_SLOT(get_IsWebMessageEnabled);                               // 5
    virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL value) = 0;  // 6
    TAMBERLO_WV2_SLOT(get_AreDefaultScriptDialogsEnabled);                    // 7
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL value) = 0;  // 8
    TAMBERLO_WV2_SLOT(get_IsStatusBarEnabled);                                // 9
    virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL value) = 0;  // 10
    TAMBERLO_WV2_SLOT(get_AreDevToolsEnabled);                                // 11
    virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL value) = 0;  // 12
    TAMBERLO_WV2_SLOT(get_AreDefaultContextMenusEnabled);                     // 13
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL value) = 0;  // 14
    TAMBERLO_WV2_SLOT(get_AreHostObjectsAllowed);                             // 15
    virtual HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL value) = 0;  // 16
    TAMBERLO_WV2_SLOT(get_IsZoomControlEnabled);                              // 17
    virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL value) = 0;  // 18
    TAMBERLO_WV2_SLOT(get_IsBuiltInErrorPageEnabled);                         // 19
    virtual HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL value) = 0;  // 20
};

struct IWebMessageReceivedEventArgs : IUnknown {
    static constexpr GUID iid = {0x0f99a40c, 0xe962, 0x4207, {0x9e, 0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49}};
    // Strings returned through LPWSTR* here and in the other argument types are allocated by the
    // runtime, and the caller frees them with CoTaskMemFree.
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;              // 3
    virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) = 0;   // 4
    // Succeeds only when the page posted a string. For a posted "hi" this gives hi, while
    // get_WebMessageAsJson gives it with its quotes; for a posted object only the JSON form works,
    // so a failure here is a normal case.
    virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) = 0;  // 5
};

struct IWebMessageReceivedEventHandler : IUnknown {
    static constexpr GUID iid = {0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
    virtual HRESULT STDMETHODCALLTYPE Invoke(IWebView* sender, IWebMessageReceivedEventArgs* args) = 0;
};

// Used as an opaque pointer between CreateWebResourceResponse and put_Response, so no methods of
// its own are declared. The first one added would have to be the one at slot 3 of the ABI.
struct IWebResourceResponse : IUnknown {
    static constexpr GUID iid = {0xaafcc94f, 0xfa27, 0x48fd, {0x97, 0xdf, 0x83, 0x0e, 0xf7, 0x5a, 0xae, 0xc9}};
};

struct IWebResourceRequest : IUnknown {
    static constexpr GUID iid = {0x97055cd4, 0x512c, 0x4264, {0x8b, 0x5f, 0xe3, 0xf4, 0x46, 0xce, 0xa6, 0xa5}};
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;  // 3
    TAMBERLO_WV2_SLOT(put_Uri);                                  // 4
    virtual HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) = 0;  // 5
    TAMBERLO_WV2_SLOT(put_Method);   // 6
    TAMBERLO_WV2_SLOT(get_Content);  // 7
    TAMBERLO_WV2_SLOT(put_Content);  // 8
    TAMBERLO_WV2_SLOT(get_Headers);  // 9
};

// A handler reads the request, builds a response with the environment and sets it here. If none is
// set, the request goes on as usual. GetDeferral is only a placeholder, so the response has to be
// set before Invoke returns.
struct IWebResourceRequestedEventArgs : IUnknown {
    static constexpr GUID iid = {0x453e667f, 0x12c7, 0x49d4, {0xbe, 0x6d, 0xdd, 0xbe, 0x79, 0x56, 0xf5, 0x7a}};
    virtual HRESULT STDMETHODCALLTYPE get_Request(IWebResourceRequest** request) = 0;  // 3
    TAMBERLO_WV2_SLOT(get_Response);                                                   // 4
    virtual HRESULT STDMETHODCALLTYPE put_Response(IWebResourceResponse* response) = 0;  // 5
    TAMBERLO_WV2_SLOT(GetDeferral);          // 6
    TAMBERLO_WV2_SLOT(get_ResourceContext);  // 7
};

struct IWebResourceRequestedEventHandler : IUnknown {
    static constexpr GUID iid = {0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71}};
    virtual HRESULT STDMETHODCALLTYPE Invoke(IWebView* sender, IWebResourceRequestedEventArgs* args) = 0;
};

// The result is JSON text, not the bare value: a script ending in 1 + 1 gives 2, and one ending in
// 'a' gives "a" with the quotes. Copy the text to keep it, since it is lent only for the call.
struct IExecuteScriptCompletedHandler : IUnknown {
    static constexpr GUID iid = {0x49511172, 0xcc67, 0x4bca, {0x99, 0x23, 0x13, 0x71, 0x12, 0xf4, 0xc4, 0xcc}};
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error, LPCWSTR result_json) = 0;
};

struct IAddScriptCompletedHandler : IUnknown {
    static constexpr GUID iid = {0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error, LPCWSTR id) = 0;
};

// Invoke has the same signature as in the two handlers above. One class deriving from several of
// them would have a single Invoke for all and could not tell the calls apart, so use a separate
// class for each.
struct IDevToolsCompletedHandler : IUnknown {
    static constexpr GUID iid = {0x5c4889f0, 0x5ef6, 0x4c5a, {0x95, 0x2c, 0xd8, 0xf1, 0xb9, 0x2d, 0x05, 0x74}};
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error, LPCWSTR result_json) = 0;
};

// Only read and answered through the handler below, never asked for by interface id.
struct INewWindowRequestedEventArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;          // 3
    // IUnknown is enough as the type, because a COM pointer is passed the same way whatever
    // interface it names. The object behind it must still be a web view.
    virtual HRESULT STDMETHODCALLTYPE put_NewWindow(IUnknown* window) = 0;  // 4
    virtual HRESULT STDMETHODCALLTYPE get_NewWindow(IUnknown** window) = 0;  // 5
    // Setting TRUE keeps the runtime from opening a window of its own for the request.
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;      // 6
    virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) = 0;     // 7
};

struct INewWindowRequestedEventHandler : IUnknown {
    static constexpr GUID iid = {0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
    virtual HRESULT STDMETHODCALLTYPE Invoke(IWebView* sender, INewWindowRequestedEventArgs* args) = 0;
};

// The arguments are not read: only that a navigation starts matters to us.
struct INavigationStartingEventHandler : IUnknown {
    static constexpr GUID iid = {0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
    // Typing args as IUnknown leaves the slot and the calling convention intact, but gives no
    // access to the details of the navigation.
    virtual HRESULT STDMETHODCALLTYPE Invoke(IWebView* sender, IUnknown* args) = 0;
};

// Raised when page script asks to close its window. The runtime leaves the native window alone, so
// closing it is up to the handler.
struct IWindowCloseRequestedEventHandler : IUnknown {
    static constexpr GUID iid = {0x5c19e9e0, 0x092f, 0x486b, {0xaf, 0xfa, 0xca, 0x82, 0x31, 0x91, 0x30, 0x39}};
    virtual HRESULT STDMETHODCALLTYPE Invoke(IWebView* sender, IUnknown* args) = 0;
};

// The longest table here, running without a gap from slot 3 to slot 60. When a placeholder gets
// real parameters, change it in place and keep its number.
struct IWebView : IUnknown {
    static constexpr GUID iid = {0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
    virtual HRESULT STDMETHODCALLTYPE get_Settings(ISettings** settings) = 0;  // 3
    TAMBERLO_WV2_SLOT(get_Source);                                            // 4
    virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;              // 5
    TAMBERLO_WV2_SLOT(NavigateToString);                 // 6
    // The view holds a reference to the handler while it is registered. If the handler in turn
    // owns the view, the two keep each other alive until the token is passed to
    // remove_NavigationStarting; the same goes for the other events.
    virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(INavigationStartingEventHandler* handler,
                                                             RegistrationToken* token) = 0;  // 7
    virtual HRESULT STDMETHODCALLTYPE remove_NavigationStarting(RegistrationToken token) = 0;  // 8
    TAMBERLO_WV2_SLOT(add_ContentLoading);               // 9
    TAMBERLO_WV2_SLOT(remove_ContentLoading);            // 10
    TAMBERLO_WV2_SLOT(add_SourceChanged);                // 11
    TAMBERLO_WV2_SLOT(remove_SourceChanged);             // 12
    TAMBERLO_WV2_SLOT(add_HistoryChanged);               // 13
    TAMBERLO_WV2_SLOT(remove_HistoryChanged);            // 14
    TAMBERLO_WV2_SLOT(add_NavigationCompleted);          // 15
    TAMBERLO_WV2_SLOT(remove_NavigationCompleted);       // 16
    TAMBERLO_WV2_SLOT(add_FrameNavigationStarting);      // 17
    TAMBERLO_WV2_SLOT(remove_FrameNavigationStarting);   // 18
    TAMBERLO_WV2_SLOT(add_FrameNavigationCompleted);     // 19
    TAMBERLO_WV2_SLOT(remove_FrameNavigationCompleted);  // 20
    TAMBERLO_WV2_SLOT(add_ScriptDialogOpening);          // 21
    TAMBERLO_WV2_SLOT(remove_ScriptDialogOpening);       // 22
    TAMBERLO_WV2_SLOT(add_PermissionRequested);          // 23
    TAMBERLO_WV2_SLOT(remove_PermissionRequested);       // 24
    TAMBERLO_WV2_SLOT(add_ProcessFailed);                // 25
    TAMBERLO_WV2_SLOT(remove_ProcessFailed);             // 26
    // The script runs in each new document before the page's own scripts. Registration is
    // asynchronous, so to cover the first page, wait for the handler before calling Navigate.
    virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(LPCWSTR script,
                                                                          IAddScriptCompletedHandler* handler) = 0;  // 27
    TAMBERLO_WV2_SLOT(RemoveScriptToExecuteOnDocumentCreated);  // 28
    virtual HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, IExecuteScriptCompletedHandler* handler) = 0;  // 29
    TAMBERLO_WV2_SLOT(CapturePreview);  // 30
    TAMBERLO_WV2_SLOT(Reload);          // 31
    // The text must be valid JSON, and the page receives the parsed value: {"a":1} arrives as an
    // object. Through PostWebMessageAsString the same text arrives as a plain string.
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) = 0;    // 32
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) = 0;  // 33
    virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(IWebMessageReceivedEventHandler* handler,
                                                             RegistrationToken* token) = 0;  // 34
    virtual HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(RegistrationToken token) = 0;  // 35
    // Parameters are a JSON object in text form, so a method without parameters takes {}.
    virtual HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR method, LPCWSTR params_json,
                                                                 IDevToolsCompletedHandler* handler) = 0;  // 36
    TAMBERLO_WV2_SLOT(get_BrowserProcessId);            // 37
    TAMBERLO_WV2_SLOT(get_CanGoBack);                   // 38
    TAMBERLO_WV2_SLOT(get_CanGoForward);                // 39
    TAMBERLO_WV2_SLOT(GoBack);                          // 40
    TAMBERLO_WV2_SLOT(GoForward);                       // 41
    TAMBERLO_WV2_SLOT(GetDevToolsProtocolEventReceiver);  // 42
    TAMBERLO_WV2_SLOT(Stop);                            // 43
    virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(INewWindowRequestedEventHandler* handler,
                                                             RegistrationToken* token) = 0;  // 44
    virtual HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(RegistrationToken token) = 0;  // 45
    TAMBERLO_WV2_SLOT(add_DocumentTitleChanged);        // 46
    TAMBERLO_WV2_SLOT(remove_DocumentTitleChanged);     // 47
    TAMBERLO_WV2_SLOT(get_DocumentTitle);               // 48
    TAMBERLO_WV2_SLOT(AddHostObjectToScript);           // 49
    TAMBERLO_WV2_SLOT(RemoveHostObjectFromScript);      // 50
    virtual HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() = 0;  // 51
    TAMBERLO_WV2_SLOT(add_ContainsFullScreenElementChanged);     // 52
    TAMBERLO_WV2_SLOT(remove_ContainsFullScreenElementChanged);  // 53
    TAMBERLO_WV2_SLOT(get_ContainsFullScreenElement);            // 54
    virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(IWebResourceRequestedEventHandler* handler,
                                                               RegistrationToken* token) = 0;  // 55
    virtual HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(RegistrationToken token) = 0;  // 56
    // The WebResourceRequested event is raised only for URIs that match a filter, so adding the
    // handler alone has no effect. The URI may hold * as a wildcard.
    virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, ResourceContext context) = 0;  // 57
    TAMBERLO_WV2_SLOT(RemoveWebResourceRequestedFilter);  // 58
    virtual HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(IWindowCloseRequestedEventHandler* handler,
                                                               RegistrationToken* token) = 0;  // 59
    virtual HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(RegistrationToken token) = 0;  // 60
};

#undef TAMBERLO_WV2_SLOT

// The runtime's own entry point in EmbeddedBrowserWebView.dll.
using CreateEnvironmentInternal = HRESULT(STDMETHODCALLTYPE*)(BOOL unknown, int runtime_type, LPCWSTR user_data,
                                                               IUnknown* options, IEnvironmentCompletedHandler* handler);

}  // namespace shell::webview::wv2
