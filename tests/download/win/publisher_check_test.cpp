// The publisher check on real Authenticode signatures (sign_samples.sh made
// them at build time), verified by the system's WinVerifyTrust. The test
// authority is trusted for the run in the current user's root store of the
// test's own Wine prefix, and removed again at its end.
#include <windows.h>
// clang-format off
#include <wincrypt.h>
// clang-format on

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "download/part_file.h"
#include "download/publisher_check.h"
#include "download/sealed_installer.h"
#include "support/temp_dir.h"

namespace tarnel::download {
namespace {

namespace fs = std::filesystem;

constexpr char kPublisher[] = "Tarnel Test Publisher";

// The folder the signed programs were written to, beside this executable.
fs::path SignedFolder() {
  wchar_t module[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
  return fs::path(std::wstring(module, length)).parent_path() / "signed";
}

std::string SignedFile(const std::string& name) { return (SignedFolder() / name).string(); }

// The test authority in the current user's root store while the tests run.
// Added through the registry store the root store reads: Wine's system store
// "Root" accepts an addition without keeping it (and Windows would ask the
// user first); its chain engine reads the current user's registry store.
class TrustedTestRoot : public ::testing::Environment {
 public:
  void SetUp() override {
    const std::string der = test::ReadFile(SignedFile("root.der"));
    ASSERT_FALSE(der.empty()) << "no " << SignedFile("root.der");
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\SystemCertificates\\Root", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key_, nullptr),
              ERROR_SUCCESS);
    store_ = CertOpenStore(CERT_STORE_PROV_REG, 0, 0, 0, key_);
    ASSERT_NE(store_, nullptr);
    ASSERT_TRUE(CertAddEncodedCertificateToStore(store_, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                                 static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING,
                                                 &added_))
        << GetLastError();
    // Written to the registry now, before any chain is built.
    ASSERT_TRUE(CertControlStore(store_, 0, CERT_STORE_CTRL_COMMIT, nullptr)) << GetLastError();
  }
  void TearDown() override {
    if (added_ != nullptr) CertDeleteCertificateFromStore(added_);
    if (store_ != nullptr) CertCloseStore(store_, 0);
    if (key_ != nullptr) RegCloseKey(key_);
  }

 private:
  HKEY key_ = nullptr;
  HCERTSTORE store_ = nullptr;
  PCCERT_CONTEXT added_ = nullptr;
};
const auto* const kTrustedTestRoot = ::testing::AddGlobalTestEnvironment(new TrustedTestRoot);

// CheckPublisher on the file opened as SealForRunning opens it.
std::optional<std::string> Check(const std::string& name, std::string_view requiredPublisher) {
  const std::string path = SignedFile(name);
  const HANDLE handle = CreateFileW(fs::path(path).wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return "cannot open " + path;
  auto reason = CheckPublisher(reinterpret_cast<std::intptr_t>(handle), path, requiredPublisher);
  CloseHandle(handle);
  return reason;
}

TEST(PublisherCheck, TheRequiredPublishersSignatureIsAccepted) {
  EXPECT_EQ(Check("good.exe", kPublisher), std::nullopt);
  // The name outside ASCII crosses UTF-16 and back unchanged.
  EXPECT_EQ(Check("unicode.exe", "Tarnel Prüfverlag 测试"), std::nullopt);
}

TEST(PublisherCheck, AnotherSignerIsRefusedByName) {
  EXPECT_EQ(Check("other.exe", kPublisher), R"(signed by "Someone Else Ltd", not by "Tarnel Test Publisher")");
  // The name is the certificate's common name, exactly: not its organisation,
  // not another case.
  EXPECT_EQ(Check("good.exe", "Tarnel Org"), R"(signed by "Tarnel Test Publisher", not by "Tarnel Org")");
  EXPECT_TRUE(Check("good.exe", "tarnel test publisher").has_value());
  EXPECT_TRUE(Check("unicode.exe", "Tarnel Prufverlag 测试").has_value());
}

TEST(PublisherCheck, UnsignedChangedAndUntrustedFilesAreRefused) {
  const auto unsigned_ = Check("unsigned.exe", kPublisher);
  ASSERT_TRUE(unsigned_.has_value());
  EXPECT_EQ(*unsigned_, "the file is not signed (0x800B0100)");

  const auto tampered = Check("tampered.exe", kPublisher);
  ASSERT_TRUE(tampered.has_value());
  EXPECT_TRUE(tampered->starts_with("the file was changed after it was signed (0x80096010)")) << *tampered;

  // The right name from an authority the machine does not trust.
  const auto stranger = Check("stranger.exe", kPublisher);
  ASSERT_TRUE(stranger.has_value());
  EXPECT_TRUE(stranger->starts_with("the signature's certificate is not from a trusted authority")) << *stranger;
  EXPECT_TRUE(stranger->ends_with(R"(, signer "Tarnel Test Publisher")")) << *stranger;
}

// A copy of a signed program as a finished download: the file, its identity
// and the digest the job would have computed.
class SealSigned : public ::testing::Test {
 protected:
  void Take(const std::string& name) {
    bytes = test::ReadFile(SignedFile(name));
    ASSERT_FALSE(bytes.empty());
    PartFile file;
    ASSERT_EQ(PartFile::CreateNew(path, file), FileError::kNone);
    ASSERT_EQ(file.Write(bytes.data(), bytes.size()), FileError::kNone);
    identity = *file.Identity();
    file.Close();
    Sha256 sha;
    sha.Update(bytes.data(), bytes.size());
    digest = sha.Final();
  }
  std::optional<SealedInstaller> Seal(std::string_view requiredPublisher, std::string* log = nullptr) {
    testing::internal::CaptureStderr();
    auto sealed = SealForRunning(path, identity, digest, requiredPublisher);
    const std::string err = testing::internal::GetCapturedStderr();
    if (log != nullptr) *log = err;
    return sealed;
  }

  test::TempDir dir;
  const std::string path = dir.file("setup.exe");
  std::string bytes;
  FileIdentity identity;
  Sha256Digest digest{};
};

TEST_F(SealSigned, TheHeldInstallerOfTheRequiredPublisherIsTaken) {
  Take("good.exe");
  std::string log;
  auto sealed = Seal(kPublisher, &log);
  ASSERT_TRUE(sealed.has_value()) << log;
  EXPECT_EQ(sealed->runPath, path);
  EXPECT_EQ(log, "");
  // Still held against writes after the check.
  const HANDLE writer = CreateFileW(fs::path(path).wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
}

TEST_F(SealSigned, AnotherPublishersInstallerIsRefusedWithItsReason) {
  Take("other.exe");
  std::string log;
  EXPECT_FALSE(Seal(kPublisher, &log).has_value());
  EXPECT_EQ(log, "tarnel: install refused: signed by \"Someone Else Ltd\", not by \"Tarnel Test Publisher\"\n");
}

TEST_F(SealSigned, AnUnsignedInstallerIsRefusedOnlyWhenAPublisherIsRequired) {
  Take("unsigned.exe");
  std::string log;
  EXPECT_FALSE(Seal(kPublisher, &log).has_value());
  EXPECT_EQ(log, "tarnel: install refused: the file is not signed (0x800B0100)\n");
  // No publisher required: no signature asked for, nothing said.
  auto sealed = Seal("", &log);
  EXPECT_TRUE(sealed.has_value());
  EXPECT_EQ(log, "");
}

TEST_F(SealSigned, AnInstallerChangedAfterSigningIsRefused) {
  // The job's own digest matches the changed bytes: only the signature tells.
  Take("tampered.exe");
  std::string log;
  EXPECT_FALSE(Seal(kPublisher, &log).has_value());
  EXPECT_TRUE(log.starts_with("tarnel: install refused: the file was changed after it was signed")) << log;
}

}  // namespace
}  // namespace tarnel::download
