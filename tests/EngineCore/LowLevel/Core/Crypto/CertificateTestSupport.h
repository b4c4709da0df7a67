// Certificates, PEM texts and SHA-1 signatures that the certificate and plug-in tests make at run time.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstddef>
#include <string>
#include <vector>

namespace CertificateTestSupport {

constexpr long kDay = 24 * 60 * 60;

// A certificate for "O=Test Authority Ltd, CN=commonName" holding subjectKey, issued by `issuer` (null:
// self-issued) and signed with signingKey, valid from now + notBefore to now + notAfter seconds. Serial
// numbers are unique across the program.
inline X509* MakeCertificate(const char* commonName, X509* issuer, EVP_PKEY* subjectKey, EVP_PKEY* signingKey,
                             long notBefore, long notAfter, bool isAuthority) {
    static long serial = 1;
    X509* certificate = X509_new();
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial++);
    X509_gmtime_adj(X509_getm_notBefore(certificate), notBefore);
    X509_gmtime_adj(X509_getm_notAfter(certificate), notAfter);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Test Authority Ltd"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1,
                               0);
    X509_set_issuer_name(certificate, issuer ? X509_get_subject_name(issuer) : name);
    X509_set_pubkey(certificate, subjectKey);
    if (isAuthority) {
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, issuer ? issuer : certificate, certificate, nullptr, nullptr, 0);
        X509_EXTENSION* constraints =
            X509V3_EXT_conf_nid(nullptr, &context, NID_basic_constraints, "critical,CA:TRUE");
        X509_EXTENSION* usage = X509V3_EXT_conf_nid(nullptr, &context, NID_key_usage, "critical,keyCertSign");
        X509_add_ext(certificate, constraints, -1);
        X509_add_ext(certificate, usage, -1);
        X509_EXTENSION_free(constraints);
        X509_EXTENSION_free(usage);
    }
    X509_sign(certificate, signingKey, EVP_sha256());
    return certificate;
}

// PEM text exactly as written, which ends with a line feed after the footer; frees the certificate.
inline std::string ToPEM(X509* certificate) {
    BIO* stream = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(stream, certificate);
    char* bytes = nullptr;
    const long length = BIO_get_mem_data(stream, &bytes);
    std::string text(bytes, static_cast<size_t>(length));
    BIO_free(stream);
    X509_free(certificate);
    return text;
}

// The RSA signature of SHA-1(data) with key.
inline std::vector<unsigned char> SignSHA1(EVP_PKEY* key, const std::string& data) {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    size_t length = 0;
    EVP_DigestSignInit(context, nullptr, EVP_sha1(), nullptr, key);
    EVP_DigestSign(context, nullptr, &length, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    std::vector<unsigned char> signature(length);
    EVP_DigestSign(context, signature.data(), &length, reinterpret_cast<const unsigned char*>(data.data()),
                   data.size());
    signature.resize(length);
    EVP_MD_CTX_free(context);
    return signature;
}

// The code-signing authority of the plug-in tests, made at run time: a 2048-bit root (which the tests trust
// through the certificate test seam), a 1024-bit signer it issued (its signatures fill the plain form's 128
// bytes), and a self-signed certificate over the signer's key.
struct PluginSigningAuthority {
    PluginSigningAuthority() : rootKey(EVP_RSA_gen(2048)), signerKey(EVP_RSA_gen(1024)) {
        X509* root = MakeCertificate("Plug-in Test Root", nullptr, rootKey, rootKey, -kDay, 30 * kDay, true);
        signerPEM = ToPEM(MakeCertificate("Plug-in Signer", root, signerKey, rootKey, -kDay, 30 * kDay, false));
        selfSignedPEM = ToPEM(MakeCertificate("Lone Signer", nullptr, signerKey, signerKey, -kDay, 30 * kDay, false));
        rootPEM = ToPEM(root);
    }
    ~PluginSigningAuthority() {
        EVP_PKEY_free(rootKey);
        EVP_PKEY_free(signerKey);
    }
    PluginSigningAuthority(const PluginSigningAuthority&) = delete;
    PluginSigningAuthority& operator=(const PluginSigningAuthority&) = delete;

    EVP_PKEY* rootKey;
    EVP_PKEY* signerKey;
    std::string rootPEM;
    std::string signerPEM;
    std::string selfSignedPEM;
};

}  // namespace CertificateTestSupport
