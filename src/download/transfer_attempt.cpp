#include "download/transfer_attempt.h"

#include <curl/curl.h>

#include <cstdio>

#include "net/curl_handles.h"
#include "net/perform.h"
#include "net/redirect_walker.h"
#include "net/transfer_setup.h"

namespace tarnel::download {
namespace {

struct Context {
  const AttemptInput& input;
  AttemptSink& writer;
  const AttemptHooks& hooks;
  CURL* curl;
  std::uint64_t offset;  // bytes the request asked the server to skip
  bool inspected = false;
  bool accept = false;    // the answer's body is file content
  bool redirect = false;  // the answer names another address; its body goes nowhere
  std::uint64_t total = 0;
  AttemptOutput out;
};

using net::HeaderValue;
void RecordFileError(Context& c, FileError error) {
  if (error == FileError::kDiskFull) {
    c.out.result.diskFull = true;
  } else {
    c.out.result.writeFailed = true;
  }
  c.accept = false;
}

// Looks at the final answer once, before its body: is it the file, and from where.
void Inspect(Context& c) {
  if (c.inspected) return;
  c.inspected = true;
  long status = 0;
  curl_easy_getinfo(c.curl, CURLINFO_RESPONSE_CODE, &status);
  c.out.result.httpStatus = status;
  curl_off_t length = -1;
  curl_easy_getinfo(c.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  const std::string_view contentRange = HeaderValue(c.curl, "Content-Range");
  // Servers send a short page with most redirects. libcurl knows where a
  // redirect leads only once the transfer is over, so the status alone
  // decides here: the body is swallowed and the hop is taken afterwards.
  if (net::IsRedirectStatus(status)) {
    c.redirect = true;
    return;
  }

  switch (ClassifyResumeAnswer(status, c.offset, contentRange)) {
    case ResumeAnswer::kNotAFile: c.out.result.notAFile = true; return;
    case ResumeAnswer::kDiscard: c.out.discardPart = true; return;
    case ResumeAnswer::kStartOver:
      if (c.writer.Size() > 0) {
        if (const FileError error = c.writer.Truncate(); error != FileError::kNone) return RecordFileError(c, error);
      }
      c.out.wholeFileAnswer = true;
      c.out.validators = MakeValidators(HeaderValue(c.curl, "ETag"), HeaderValue(c.curl, "Last-Modified"));
      if (c.hooks.answer) c.hooks.answer(c.out.validators);
      c.total = length > 0 ? static_cast<std::uint64_t>(length) : 0;
      break;
    case ResumeAnswer::kAppend: {
      const auto range = ParseContentRange(contentRange);
      c.total =
          range && range->total ? *range->total : (length > 0 ? c.offset + static_cast<std::uint64_t>(length) : 0);
      break;
    }
  }
  c.accept = true;

  if (const std::string_view digest = HeaderValue(c.curl, "Repr-Digest"); !digest.empty()) {
    c.out.reprDigest = ParseReprDigestSha256(digest);
  }
  // An announced size that cannot fit ends the job before writing starts.
  if (length > 0 && !c.input.partPath.empty()) {
    const auto free = FreeSpaceFor(c.input.partPath);
    if (free && static_cast<std::uint64_t>(length) > *free) RecordFileError(c, FileError::kDiskFull);
  }
}

// libcurl's write callback: the answer's body into the part file (through the
// hashing writer), or nowhere for a redirect's page. Worker thread.
size_t WriteToFileCallback(char* data, size_t size, size_t count, void* context) {
  auto& c = *static_cast<Context*>(context);
  Inspect(c);
  const size_t bytes = size * count;
  if (c.redirect) return bytes;
  if (!c.accept) return 0;  // not file content: the transfer stops here
  if (const FileError error = c.writer.Append(data, bytes); error != FileError::kNone) {
    RecordFileError(c, error);
    return 0;
  }
  // libcurl's progress calls come seldom at high rates; the mailbox keeps the pace.
  if (c.hooks.progress) c.hooks.progress(c.writer.Size(), c.total);
  return bytes;
}

// libcurl's transfer-info callback: a cancel ends the transfer; the counters
// go to the job's progress hook. Worker thread.
int DownloadProgressCallback(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& c = *static_cast<Context*>(context);
  if (c.hooks.cancelled && c.hooks.cancelled()) return 1;
  if (c.accept && c.hooks.progress) c.hooks.progress(c.writer.Size(), c.total);
  return 0;
}

// What this attempt's request is about; everything else the web layer sets.
void SetCallbacks(Context& c, curl_slist* headers) {
  CURL* curl = c.curl;
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFileCallback);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &c);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, DownloadProgressCallback);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &c);
  if (headers != nullptr) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
}

// A hop the rules refuse ends the attempt: a non-web address as a refused
// protocol, the rest as insecure.
void RecordRefusal(net::HopVerdict verdict, AttemptResult& result) {
  switch (verdict) {
    case net::HopVerdict::kNotWeb: result.curlCode = CURLE_UNSUPPORTED_PROTOCOL; break;
    case net::HopVerdict::kTooMany: result.curlCode = CURLE_TOO_MANY_REDIRECTS; break;
    case net::HopVerdict::kInsecure: result.insecure = true; break;
    case net::HopVerdict::kAllowed: break;
  }
}

}  // namespace

AttemptOutput RunAttempt(const AttemptInput& input, AttemptSink& writer, const AttemptHooks& hooks) {
  AttemptOutput failed;
  const std::uint64_t existing = writer.Size();
  // Without a validator nothing proves the server still has the same file.
  if (existing > 0 && !input.validators.Any()) {
    if (const FileError error = writer.Truncate(); error != FileError::kNone) {
      failed.result.writeFailed = error != FileError::kDiskFull;
      failed.result.diskFull = error == FileError::kDiskFull;
      return failed;
    }
  }
  net::CurlSlist headers;
  for (const std::string& line : ResumeHeaders(writer.Size(), input.validators)) net::AppendLine(headers, line.c_str());

  std::optional<net::WebAddress> start = net::WebAddress::Parse(input.url);
  if (!start) {
    RecordRefusal(net::HopVerdict::kNotWeb, failed.result);
    return failed;
  }
  const net::TransferSettings& settings = *input.settings;
  net::RedirectWalker walker(std::move(*start), {input.plainHttpAllowed, settings.maxRedirects});
  if (const net::HopVerdict verdict = walker.StartVerdict(); verdict != net::HopVerdict::kAllowed) {
    RecordRefusal(verdict, failed.result);
    return failed;
  }
  while (true) {
    net::CurlEasy curl(curl_easy_init());
    if (!curl) {
      failed.result.curlCode = CURLE_FAILED_INIT;
      return failed;
    }
    Context c{input, writer, hooks, curl.get(), writer.Size(), false, false, false, 0, AttemptOutput{}};
    const net::TransferSetup setup(curl.get(), walker.Current(), settings);
    SetCallbacks(c, headers.get());

    // Through a multi handle the job can wake, so a cancel ends a silent
    // connection at once instead of at the next progress call.
    c.out.result.curlCode =
        net::PerformStoppable(curl.get(), std::chrono::seconds(1), hooks.cancelled, hooks.registerMulti);
    c.out.result.cancelled = hooks.cancelled && hooks.cancelled();
    // A bodiless answer (an empty file, a redirect, a 503, a 416) is looked at here.
    if (!c.inspected && c.out.result.curlCode == CURLE_OK) Inspect(c);
    if (const FileError error = writer.Flush(); error != FileError::kNone) RecordFileError(c, error);
    // A proxy that refused the tunnel (407 for its credentials, say) answers
    // for the whole attempt.
    long proxyStatus = 0;
    if (curl_easy_getinfo(curl.get(), CURLINFO_HTTP_CONNECTCODE, &proxyStatus) == CURLE_OK && proxyStatus >= 400) {
      c.out.result.httpStatus = proxyStatus;
      c.out.result.notAFile = true;
    }

    if (c.redirect && c.out.result.curlCode == CURLE_OK && !c.out.result.cancelled) {
      switch (walker.Follow(c.out.result.httpStatus, net::LocationOf(curl.get()))) {
        case net::RedirectWalker::Step::kFollow: continue;
        case net::RedirectWalker::Step::kRefused:
          std::fprintf(stderr, "tarnel: download redirect refused: %s\n", walker.RefusedTarget().c_str());
          RecordRefusal(walker.Refusal(), failed.result);
          return failed;
        case net::RedirectWalker::Step::kDone:
          // A redirect that names no address carries no file either.
          c.out.result.notAFile = true;
          return c.out;
      }
    }

    curl_off_t retryAfter = 0;
    if (curl_easy_getinfo(curl.get(), CURLINFO_RETRY_AFTER, &retryAfter) == CURLE_OK && retryAfter > 0) {
      c.out.retryAfter = std::chrono::seconds(retryAfter);
    }
    const AttemptResult& result = c.out.result;
    c.out.complete = result.curlCode == CURLE_OK && c.accept && !result.cancelled && !result.writeFailed &&
                     !result.diskFull && (c.total == 0 || writer.Size() == c.total);
    if (c.accept && c.hooks.progress) c.hooks.progress(writer.Size(), c.total);
    return c.out;
  }
}

}  // namespace tarnel::download
