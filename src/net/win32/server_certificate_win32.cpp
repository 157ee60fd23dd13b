// The TLS server certificate judged by CertGetCertificateChain and the SSL
// chain policy (trusted root, server use, host name), as browsers on Windows do.
#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>
#include <sspi.h>
#include <wincrypt.h>
#include <windows.h>

#include <cstdio>

#include "base/wide_text.h"
#include "net/server_certificate.h"

namespace tarnel::net {
namespace {

bool ChainTrustedFor(PCCERT_CONTEXT certificate, const std::wstring& host) {
  LPSTR serverUse[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
  CERT_CHAIN_PARA request{};
  request.cbSize = sizeof request;
  request.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
  request.RequestedUsage.Usage.cUsageIdentifier = 1;
  request.RequestedUsage.Usage.rgpszUsageIdentifier = serverUse;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  // The certificates the server sent come with it in its store.
  if (!CertGetCertificateChain(nullptr, certificate, nullptr, certificate->hCertStore, &request, 0, nullptr, &chain)) {
    return false;
  }
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
  ssl.cbSize = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  ssl.pwszServerName = const_cast<wchar_t*>(host.c_str());
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof policy;
  policy.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof status;
  // The chain's own status too: Wine's SSL policy passes a chain that ends
  // at an issuer nobody knows (a partial chain). Revocation is not asked.
  const DWORD chainErrors =
      chain->TrustStatus.dwErrorStatus & ~(CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION);
  const bool policyPassed =
      CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status) != FALSE && status.dwError == 0;
  const bool trusted = policyPassed && chainErrors == 0;
  if (!trusted) {
    std::fprintf(stderr, "tarnel: the server's certificate is not trusted (policy 0x%08lx, chain 0x%08lx)\n",
                 status.dwError, chainErrors);
  }
  CertFreeCertificateChain(chain);
  return trusted;
}

}  // namespace

bool ServerCertificateTrusted(CURL* curl, const std::string& host) {
  curl_tlssessioninfo* session = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_TLS_SSL_PTR, &session) != CURLE_OK || session == nullptr ||
      session->backend != CURLSSLBACKEND_SCHANNEL || session->internals == nullptr) {
    return false;
  }
  PCCERT_CONTEXT certificate = nullptr;
  if (QueryContextAttributesW(static_cast<CtxtHandle*>(session->internals), SECPKG_ATTR_REMOTE_CERT_CONTEXT,
                              &certificate) != SEC_E_OK ||
      certificate == nullptr) {
    return false;
  }
  // An IPv6 host comes in brackets; the certificate names it without.
  std::string name = host;
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  const bool trusted = ChainTrustedFor(certificate, base::Utf8ToWide(name));
  CertFreeCertificateContext(certificate);
  return trusted;
}

}  // namespace tarnel::net
