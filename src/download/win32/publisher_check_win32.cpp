// The installer's Authenticode signature and its signer, checked by the
// system through the very handle that holds the file for running.
#include <windows.h>
// clang-format off
#include <wincrypt.h>
#include <wintrust.h>
#include <softpub.h>
// clang-format on

#include <cstdio>

#include "base/wide_text.h"
#include "download/publisher_check.h"

namespace tarnel::download {
namespace {

// What the verification found of the first signer.
struct Signer {
  std::optional<std::string> name;  // the leaf certificate's simple display name
  DWORD chainErrors = 0;            // the chain's errors that leave it without a trusted anchor
};

// The chain's own status is read too: Wine's Authenticode policy passes a
// chain that ends at an issuer nobody knows (a partial chain), which Windows
// refuses. Only errors about the anchor and the signatures count, so nothing
// Windows itself accepts (a signature timestamped while its certificate was
// valid) is refused here.
constexpr DWORD kAnchorErrors = CERT_TRUST_IS_PARTIAL_CHAIN | CERT_TRUST_IS_UNTRUSTED_ROOT |
                                CERT_TRUST_IS_NOT_SIGNATURE_VALID | CERT_TRUST_IS_CYCLIC |
                                CERT_TRUST_IS_EXPLICIT_DISTRUST;

Signer FirstSigner(HANDLE state) {
  Signer found;
  if (state == nullptr) return found;
  CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(state);
  if (provider == nullptr) return found;
  CRYPT_PROVIDER_SGNR* signer = WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0);
  if (signer == nullptr) return found;
  if (signer->pChainContext != nullptr)
    found.chainErrors = signer->pChainContext->TrustStatus.dwErrorStatus & kAnchorErrors;
  CRYPT_PROVIDER_CERT* leaf = WTHelperGetProvCertFromChain(signer, 0);
  if (leaf == nullptr || leaf->pCert == nullptr) return found;
  // The size counts the terminating NUL; 1 is an empty name.
  const DWORD size = CertGetNameStringW(leaf->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0);
  if (size <= 1) return found;
  std::wstring name(size, L'\0');
  CertGetNameStringW(leaf->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name.data(), size);
  name.resize(size - 1);
  found.name = base::WideToUtf8(name);
  return found;
}

// Why WinVerifyTrust refused, one line.
std::string TrustFailure(LONG status, const std::optional<std::string>& signer) {
  const char* what = "the signature is not valid";
  switch (static_cast<HRESULT>(status)) {
    case TRUST_E_NOSIGNATURE: what = "the file is not signed"; break;
    case TRUST_E_SUBJECT_FORM_UNKNOWN: what = "the file is of no type that carries a signature"; break;
    case TRUST_E_BAD_DIGEST: what = "the file was changed after it was signed"; break;
    case CERT_E_UNTRUSTEDROOT:
    case CERT_E_CHAINING: what = "the signature's certificate is not from a trusted authority"; break;
    case CERT_E_EXPIRED: what = "the signature's certificate has expired"; break;
    case CERT_E_REVOKED: what = "the signature's certificate was revoked"; break;
    case TRUST_E_EXPLICIT_DISTRUST: what = "the signature's certificate is distrusted"; break;
    default: break;
  }
  char code[32];
  std::snprintf(code, sizeof code, " (0x%08lX)", static_cast<unsigned long>(status));
  std::string reason = what;
  reason += code;
  if (signer) reason += ", signer " + QuotedForLog(*signer);
  return reason;
}

}  // namespace

std::optional<std::string> CheckPublisher(std::intptr_t fileHandle, const std::string& path,
                                          std::string_view requiredPublisher) {
  const auto handle = reinterpret_cast<HANDLE>(fileHandle);
  // The digest check left the handle at the end of the file.
  if (!SetFilePointerEx(handle, LARGE_INTEGER{}, nullptr, FILE_BEGIN)) return "the file cannot be read again";
  const std::wstring widePath = base::Utf8ToWide(path);
  WINTRUST_FILE_INFO file{};
  file.cbStruct = sizeof file;
  file.pcwszFilePath = widePath.c_str();
  file.hFile = handle;
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  // No revocation lookup and no network at all: the check runs on the
  // window's thread, and a lookup that needs the network would either wait
  // for it or refuse every installer when offline. The chain must be whole
  // from what the signature and the machine's stores hold.
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwProvFlags = WTD_REVOCATION_CHECK_NONE | WTD_CACHE_ONLY_URL_RETRIEVAL;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  data.dwUIContext = WTD_UICONTEXT_EXECUTE;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const auto noWindow = static_cast<HWND>(INVALID_HANDLE_VALUE);
  const LONG status = WinVerifyTrust(noWindow, &action, &data);
  const Signer signer = FirstSigner(data.hWVTStateData);
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(noWindow, &action, &data);

  if (status != ERROR_SUCCESS) return TrustFailure(status, signer.name);
  if (signer.chainErrors != 0) {
    char chain[48];
    std::snprintf(chain, sizeof chain, " (chain 0x%08lX)", static_cast<unsigned long>(signer.chainErrors));
    std::string reason = "the signature's certificate is not from a trusted authority";
    reason += chain;
    if (signer.name) reason += ", signer " + QuotedForLog(*signer.name);
    return reason;
  }
  if (!signer.name) return "the signer's name cannot be read";
  return PublisherMismatch(*signer.name, requiredPublisher);
}

}  // namespace tarnel::download
