#pragma once
// The handler object types the host hands to WebView2, one per SDK handler
// interface, with that interface's Invoke arguments.
#include "platform/win32/webview2/com_callback.h"
#include "platform/win32/webview2/webview2_sdk.h"

namespace tarnel::platform::win32::webview2 {

using EnvironmentCompletedCallback =
    ComCallback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>;
using ControllerCompletedCallback =
    ComCallback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>;
using WebMessageReceivedCallback =
    ComCallback<ICoreWebView2WebMessageReceivedEventHandler, IID_ICoreWebView2WebMessageReceivedEventHandler,
                ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*>;
using NewWindowRequestedCallback =
    ComCallback<ICoreWebView2NewWindowRequestedEventHandler, IID_ICoreWebView2NewWindowRequestedEventHandler,
                ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*>;
using ExecuteScriptCallback = ComCallback<ICoreWebView2ExecuteScriptCompletedHandler,
                                          IID_ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>;
// NavigationStarting and FrameNavigationStarting share this handler interface.
using NavigationStartingCallback =
    ComCallback<ICoreWebView2NavigationStartingEventHandler, IID_ICoreWebView2NavigationStartingEventHandler,
                ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*>;
using DownloadStartingCallback =
    ComCallback<ICoreWebView2DownloadStartingEventHandler, IID_ICoreWebView2DownloadStartingEventHandler,
                ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs*>;

}  // namespace tarnel::platform::win32::webview2
