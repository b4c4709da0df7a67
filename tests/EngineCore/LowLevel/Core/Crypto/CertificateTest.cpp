// Certificate and signature checks against a certificate authority that the test builds at run time and
// trusts through the test seam; the built-in anchors are only read, never extended.
#include "EngineCore/LowLevel/Core/Crypto/Certificate.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

#include "CertificateTestSupport.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"

using namespace Nalvora::EngineCore;
using namespace CertificateTestSupport;

namespace {

std::vector<std::string> g_certificateWarnings;
void RecordCertificateWarning(int, const char* text) { g_certificateWarnings.push_back(text); }

std::string WithoutFinalLineFeed(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

Buffer ToBuffer(const void* bytes, size_t length) {
    Buffer buffer;
    buffer.AddData(static_cast<uint32_t>(length), bytes);
    return buffer;
}

// Two keys and the certificates shared by every test: a root authority, an intermediate under it, leaves
// (valid, expired, self-signed, under the intermediate), and an expired authority with an honest and a
// forged leaf. The PEM texts of the leaves have no line feed after the footer.
class CertificateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_rootKey = EVP_RSA_gen(2048);
        s_leafKey = EVP_RSA_gen(2048);

        X509* root = MakeCertificate("Test Root", nullptr, s_rootKey, s_rootKey, -kDay, 30 * kDay, true);
        X509* intermediate = MakeCertificate("Test Intermediate", root, s_rootKey, s_rootKey, -kDay, 30 * kDay, true);
        X509* expiredAuthority =
            MakeCertificate("Test Expired Authority", nullptr, s_rootKey, s_rootKey, -30 * kDay, -kDay, true);

        s_leaf = WithoutFinalLineFeed(
            ToPEM(MakeCertificate("Signer", root, s_leafKey, s_rootKey, -kDay, 30 * kDay, false)));
        s_expiredLeaf = WithoutFinalLineFeed(
            ToPEM(MakeCertificate("Old Signer", root, s_leafKey, s_rootKey, -10 * kDay, -kDay, false)));
        s_selfSigned = WithoutFinalLineFeed(
            ToPEM(MakeCertificate("Lone Signer", nullptr, s_leafKey, s_leafKey, -kDay, 30 * kDay, false)));
        s_underIntermediate = WithoutFinalLineFeed(
            ToPEM(MakeCertificate("Deep Signer", intermediate, s_leafKey, s_rootKey, -kDay, 30 * kDay, false)));
        s_underExpired = WithoutFinalLineFeed(
            ToPEM(MakeCertificate("Late Signer", expiredAuthority, s_leafKey, s_rootKey, -kDay, 30 * kDay, false)));
        // Names the expired authority as its issuer but is signed with another key.
        s_forgedUnderExpired = WithoutFinalLineFeed(
            ToPEM(MakeCertificate("Late Signer", expiredAuthority, s_leafKey, s_leafKey, -kDay, 30 * kDay, false)));

        s_rootPEM = ToPEM(root);
        s_intermediatePEM = ToPEM(intermediate);
        s_expiredAuthorityPEM = ToPEM(expiredAuthority);
    }
    static void TearDownTestSuite() {
        EVP_PKEY_free(s_rootKey);
        EVP_PKEY_free(s_leafKey);
    }

    void SetUp() override {
        g_certificateWarnings.clear();
        Log::SetWarningCallback(&RecordCertificateWarning);
        Trust({s_rootPEM.c_str()});
    }
    void TearDown() override {
        SetTestTrustAnchors(nullptr, 0);
        Log::SetWarningCallback(nullptr);
    }

    void Trust(std::vector<const char*> anchors) {
        m_anchors = std::move(anchors);
        SetTestTrustAnchors(m_anchors.data(), static_cast<uint32_t>(m_anchors.size()));
    }
    static bool Verify(const std::string& pem, bool allowExpired, bool allowSelfSigned) {
        return VerifyCertificate(String(pem.c_str()), allowExpired, allowSelfSigned);
    }

    static EVP_PKEY* s_rootKey;
    static EVP_PKEY* s_leafKey;
    static std::string s_rootPEM, s_intermediatePEM, s_expiredAuthorityPEM;
    static std::string s_leaf, s_expiredLeaf, s_selfSigned, s_underIntermediate, s_underExpired,
        s_forgedUnderExpired;
    std::vector<const char*> m_anchors;
};

EVP_PKEY* CertificateTest::s_rootKey = nullptr;
EVP_PKEY* CertificateTest::s_leafKey = nullptr;
std::string CertificateTest::s_rootPEM, CertificateTest::s_intermediatePEM, CertificateTest::s_expiredAuthorityPEM;
std::string CertificateTest::s_leaf, CertificateTest::s_expiredLeaf, CertificateTest::s_selfSigned,
    CertificateTest::s_underIntermediate, CertificateTest::s_underExpired, CertificateTest::s_forgedUnderExpired;

TEST_F(CertificateTest, ValidLeafPassesOnlyWhileItsAuthorityIsTrusted) {
    EXPECT_TRUE(Verify(s_leaf, false, false));
    EXPECT_TRUE(g_certificateWarnings.empty());

    SetTestTrustAnchors(nullptr, 0);  // the built-in list alone does not know the test authority
    EXPECT_FALSE(Verify(s_leaf, true, true));
    ASSERT_EQ(g_certificateWarnings.size(), 1u);
    EXPECT_EQ(g_certificateWarnings[0], "unable to get local issuer certificate");
}

TEST_F(CertificateTest, ExpiredLeafPassesOnlyWithAllowExpired) {
    EXPECT_TRUE(Verify(s_expiredLeaf, true, false));
    EXPECT_TRUE(g_certificateWarnings.empty());
    EXPECT_FALSE(Verify(s_expiredLeaf, false, true));
    ASSERT_EQ(g_certificateWarnings.size(), 1u);
    EXPECT_EQ(g_certificateWarnings[0], "certificate has expired");
}

TEST_F(CertificateTest, SelfSignedLeafPassesOnlyWithAllowSelfSigned) {
    EXPECT_TRUE(Verify(s_selfSigned, false, true));
    EXPECT_FALSE(Verify(s_selfSigned, true, false));
    ASSERT_EQ(g_certificateWarnings.size(), 1u);
    EXPECT_EQ(g_certificateWarnings[0], "self-signed certificate");
}

// An authority in the trust list is an anchor of its own, without its issuer.
TEST_F(CertificateTest, IntermediateAnchorIsTrustedDirectly) {
    Trust({s_intermediatePEM.c_str()});
    EXPECT_TRUE(Verify(s_underIntermediate, false, false));
    EXPECT_FALSE(Verify(s_leaf, false, false));
}

// Tolerating an expired authority must not skip the signature of what it issued.
TEST_F(CertificateTest, ExpiredAuthorityStillChecksTheLeafSignature) {
    Trust({s_expiredAuthorityPEM.c_str()});
    EXPECT_TRUE(Verify(s_underExpired, true, false));
    EXPECT_FALSE(Verify(s_underExpired, false, false));
    g_certificateWarnings.clear();
    EXPECT_FALSE(Verify(s_forgedUnderExpired, true, true));
    ASSERT_EQ(g_certificateWarnings.size(), 1u);
    EXPECT_EQ(g_certificateWarnings[0], "certificate signature failure");
}

TEST_F(CertificateTest, TextOutsideTheFrameIsRefusedBeforeReading) {
    const std::string refused[] = {
        "",
        s_leaf + "\n",
        "\n" + s_leaf,
        s_leaf + " ",
        "-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----",
        "-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----",
        // An encrypted block must fail at once, never wait for a pass phrase.
        "-----BEGIN CERTIFICATE-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC,00112233445566778899AABBCCDDEEFF"
        "\n\nAAAAAAAAAAAAAAAAAAAAAA==\n-----END CERTIFICATE-----",
    };
    for (const std::string& text : refused) {
        EXPECT_FALSE(Verify(text, true, true)) << text;
        EXPECT_TRUE(GetCertificateText(String(text.c_str())).IsEmpty()) << text;
    }
    EXPECT_TRUE(g_certificateWarnings.empty());
}

TEST_F(CertificateTest, BuiltInAnchorsReadAndAreTrusted) {
    SetTestTrustAnchors(nullptr, 0);
    ASSERT_NE(GetBuiltInTrustAnchor(0), nullptr);
    uint32_t count = 0;
    for (; GetBuiltInTrustAnchor(count) != nullptr; ++count) {
        const std::string anchor = WithoutFinalLineFeed(GetBuiltInTrustAnchor(count));
        const String text = GetCertificateText(String(anchor.c_str()));
        EXPECT_FALSE(text.IsEmpty()) << count;
        // Expiry is tolerated so that the check does not depend on the date the suite runs.
        EXPECT_TRUE(Verify(anchor, true, false)) << count;
    }
    // The two authorities with a public copy, in the order they enter the store.
    EXPECT_EQ(count, 2u);
    const char* const subjects[] = {
        "Subject: C=US, O=VeriSign, Inc., OU=VeriSign Trust Network, OU=(c) 2006 VeriSign, Inc. - For authorized use "
        "only, CN=VeriSign Class 3 Public Primary Certification Authority - G5",
        "Subject: C=BE, O=GlobalSign nv-sa, OU=Root CA, CN=GlobalSign Root CA",
    };
    for (uint32_t i = 0; i < 2; ++i) {
        const std::string anchor = WithoutFinalLineFeed(GetBuiltInTrustAnchor(i));
        const std::string text = GetCertificateText(String(anchor.c_str())).GetBuffer();
        EXPECT_NE(text.find(subjects[i]), std::string::npos) << text;
    }
    // G5 is valid to 2036 and trusted as an anchor, not for being self-signed: no tolerance is needed.
    g_certificateWarnings.clear();
    EXPECT_TRUE(Verify(WithoutFinalLineFeed(GetBuiltInTrustAnchor(0)), false, false));
    EXPECT_TRUE(g_certificateWarnings.empty());
}

TEST_F(CertificateTest, CertificateTextShowsTheSubject) {
    const std::string text = GetCertificateText(String(s_leaf.c_str())).GetBuffer();
    EXPECT_NE(text.find("Subject: O=Test Authority Ltd, CN=Signer"), std::string::npos) << text;
    EXPECT_NE(text.find("Issuer: O=Test Authority Ltd, CN=Test Root"), std::string::npos);
}

TEST_F(CertificateTest, FileSignature) {
    const std::string data = "da39a3ee5e6b4b0d3255bfef95601890afd80709" "84983e441c3bd26ebaae4aa1f95129e5e54670f1";
    const std::vector<unsigned char> signature = SignSHA1(s_leafKey, data);
    const Buffer signatureBuffer = ToBuffer(signature.data(), signature.size());
    const String certificate(s_leaf.c_str());

    EXPECT_TRUE(VerifyFileSignature(certificate, signatureBuffer, ToBuffer(data.data(), data.size())));
    EXPECT_TRUE(g_certificateWarnings.empty());

    std::string changed = data;
    changed[17] ^= 0x01;
    EXPECT_FALSE(VerifyFileSignature(certificate, signatureBuffer, ToBuffer(changed.data(), changed.size())));
    ASSERT_EQ(g_certificateWarnings.size(), 1u);
    EXPECT_FALSE(g_certificateWarnings[0].empty());

    // The right data under another certificate's key, an empty buffer, and a text that is no certificate.
    EXPECT_FALSE(VerifyFileSignature(String(s_selfSigned.c_str()), ToBuffer(SignSHA1(s_rootKey, data).data(), 256),
                                     ToBuffer(data.data(), data.size())));
    EXPECT_FALSE(VerifyFileSignature(certificate, Buffer(), ToBuffer(data.data(), data.size())));
    EXPECT_FALSE(VerifyFileSignature(certificate, signatureBuffer, Buffer()));
    EXPECT_FALSE(VerifyFileSignature(String("no certificate"), signatureBuffer, ToBuffer(data.data(), data.size())));
}

}  // namespace
