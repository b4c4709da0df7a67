// Certificate chain and file signature checks over OpenSSL, with the built-in trust anchors.
#include "EngineCore/LowLevel/Core/Crypto/Certificate.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <climits>
#include <cstdint>
#include <cstring>

#include "EngineCore/LowLevel/Core/Base/Log.h"

namespace Nalvora {
namespace EngineCore {

namespace {

const char kPEMHeader[] = "-----BEGIN CERTIFICATE-----";
const char kPEMFooter[] = "-----END CERTIFICATE-----";

// Public authority certificates trusted for code signing, in the order they enter the store. Only the
// authorities of the trusted set whose public certificate could be obtained are here; the others (the older
// Class 3 roots and G2, the two code-signing authorities under them, and GlobalSign's Root CA of 2014 with its
// two object-signing authorities) are absent rather than guessed.
const char kVeriSignClass3G5[] =  // VeriSign Class 3 Public Primary Certification Authority - G5, valid to 2036
    "-----BEGIN CERTIFICATE-----\n"
    "MIIE0zCCA7ugAwIBAgIQGNrRniZ96LtKIVjNzGs7SjANBgkqhkiG9w0BAQUFADCB\n"
    "yjELMAkGA1UEBhMCVVMxFzAVBgNVBAoTDlZlcmlTaWduLCBJbmMuMR8wHQYDVQQL\n"
    "ExZWZXJpU2lnbiBUcnVzdCBOZXR3b3JrMTowOAYDVQQLEzEoYykgMjAwNiBWZXJp\n"
    "U2lnbiwgSW5jLiAtIEZvciBhdXRob3JpemVkIHVzZSBvbmx5MUUwQwYDVQQDEzxW\n"
    "ZXJpU2lnbiBDbGFzcyAzIFB1YmxpYyBQcmltYXJ5IENlcnRpZmljYXRpb24gQXV0\n"
    "aG9yaXR5IC0gRzUwHhcNMDYxMTA4MDAwMDAwWhcNMzYwNzE2MjM1OTU5WjCByjEL\n"
    "MAkGA1UEBhMCVVMxFzAVBgNVBAoTDlZlcmlTaWduLCBJbmMuMR8wHQYDVQQLExZW\n"
    "ZXJpU2lnbiBUcnVzdCBOZXR3b3JrMTowOAYDVQQLEzEoYykgMjAwNiBWZXJpU2ln\n"
    "biwgSW5jLiAtIEZvciBhdXRob3JpemVkIHVzZSBvbmx5MUUwQwYDVQQDEzxWZXJp\n"
    "U2lnbiBDbGFzcyAzIFB1YmxpYyBQcmltYXJ5IENlcnRpZmljYXRpb24gQXV0aG9y\n"
    "aXR5IC0gRzUwggEiMA0GCSqGSIb3DQEBAQUAA4IBDwAwggEKAoIBAQCvJAgIKXo1\n"
    "nmAMqudLO07cfLw8RRy7K+D+KQL5VwijZIUVJ/XxrcgxiV0i6CqqpkKzj/i5Vbex\n"
    "t0uz/o9+B1fs70PbZmIVYc9gDaTY3vjgw2IIPVQT60nKWVSFJuUrjxuf6/WhkcIz\n"
    "SdhDY2pSS9KP6HBRTdGJaXvHcPaz3BJ023tdS1bTlr8Vd6Gw9KIl8q8ckmcY5fQG\n"
    "BO+QueQA5N06tRn/Arr0PO7gi+s3i+z016zy9vA9r911kTMZHRxAy3QkGSGT2RT+\n"
    "rCpSx4/VBEnkjWNHiDxpg8v+R70rfk/Fla4OndTRQ8Bnc+MUCH7lP59zuDMKz10/\n"
    "NIeWiu5T6CUVAgMBAAGjgbIwga8wDwYDVR0TAQH/BAUwAwEB/zAOBgNVHQ8BAf8E\n"
    "BAMCAQYwbQYIKwYBBQUHAQwEYTBfoV2gWzBZMFcwVRYJaW1hZ2UvZ2lmMCEwHzAH\n"
    "BgUrDgMCGgQUj+XTGoasjY5rw8+AatRIGCx7GS4wJRYjaHR0cDovL2xvZ28udmVy\n"
    "aXNpZ24uY29tL3ZzbG9nby5naWYwHQYDVR0OBBYEFH/TZafC3ey78DAJ80M5+gKv\n"
    "MzEzMA0GCSqGSIb3DQEBBQUAA4IBAQCTJEowX2LP2BqYLz3q3JktvXf2pXkiOOzE\n"
    "p6B4Eq1iDkVwZMXnl2YtmAl+X6/WzChl8gGqCBpH3vn5fJJaCGkgDdk+bW48DW7Y\n"
    "5gaRQBi5+MHt39tBquCWIMnNZBU4gcmU7qKEKQsTb47bDN0lAtukixlE0kF6BWlK\n"
    "WE9gyn6CagsCqiUXObXbf+eEZSqVir2G3l6BFoMtEMze/aiCKm0oHw0LxOXnGiYZ\n"
    "4fQRbxC1lfznQgUy286dUV4otp6F01vvpX1FQHKOtw5rDgb7MzVIcbidJ4vEZV8N\n"
    "hnacRHr2lVz2XTIIM6RUthg/aFzyQkqFOFSDX9HoLPKsEdao7WNq\n"
    "-----END CERTIFICATE-----\n";

const char kGlobalSignRootCA2028[] =  // GlobalSign Root CA, the re-issue valid to 28 January 2028
    "-----BEGIN CERTIFICATE-----\n"
    "MIIDdTCCAl2gAwIBAgILBAAAAAABFUtaw5QwDQYJKoZIhvcNAQEFBQAwVzELMAkG\n"
    "A1UEBhMCQkUxGTAXBgNVBAoTEEdsb2JhbFNpZ24gbnYtc2ExEDAOBgNVBAsTB1Jv\n"
    "b3QgQ0ExGzAZBgNVBAMTEkdsb2JhbFNpZ24gUm9vdCBDQTAeFw05ODA5MDExMjAw\n"
    "MDBaFw0yODAxMjgxMjAwMDBaMFcxCzAJBgNVBAYTAkJFMRkwFwYDVQQKExBHbG9i\n"
    "YWxTaWduIG52LXNhMRAwDgYDVQQLEwdSb290IENBMRswGQYDVQQDExJHbG9iYWxT\n"
    "aWduIFJvb3QgQ0EwggEiMA0GCSqGSIb3DQEBAQUAA4IBDwAwggEKAoIBAQDaDuaZ\n"
    "jc6j40+Kfvvxi4Mla+pIH/EqsLmVEQS98GPR4mdmzxzdzxtIK+6NiY6arymAZavp\n"
    "xy0Sy6scTHAHoT0KMM0VjU/43dSMUBUc71DuxC73/OlS8pF94G3VNTCOXkNz8kHp\n"
    "1Wrjsok6Vjk4bwY8iGlbKk3Fp1S4bInMm/k8yuX9ifUSPJJ4ltbcdG6TRGHRjcdG\n"
    "snUOhugZitVtbNV4FpWi6cgKOOvyJBNPc1STE4U6G7weNLWLBYy5d4ux2x8gkasJ\n"
    "U26Qzns3dLlwR5EiUWMWea6xrkEmCMgZK9FGqkjWZCrXgzT/LCrBbBlDSgeF59N8\n"
    "9iFo7+ryUp9/k5DPAgMBAAGjQjBAMA4GA1UdDwEB/wQEAwIBBjAPBgNVHRMBAf8E\n"
    "BTADAQH/MB0GA1UdDgQWBBRge2YaRQ2XyolQL30EzTSo//z9SzANBgkqhkiG9w0B\n"
    "AQUFAAOCAQEA1nPnfE920I2/7LqivjTFKDK1fPxsnCwrvQmeU79rXqoRSLblCKOz\n"
    "yj1hTdNGCbM+w6DjY1Ub8rrvrTnhQ7k4o+YviiY776BQVvnGCv04zcQLcFGUl5gE\n"
    "38NflNUVyRRBnMRddWQVDf9VMOyGj/8N7yy5Y0b2qvzfvGn9LhJIZJrglfCm7ymP\n"
    "AbEVtQwdpf5pLGkkeB6zpxxxYu7KyJesF12KwvhHhm4qxFYxldBniYUr+WymXUad\n"
    "DKqC5JlR3XC321Y9YeRq4VzW9v493kHMB65jUr9TU/Qr6cf9tveCX4XSQRjbgbME\n"
    "HMUfpIBvFSDJ3gyICh3WZlXi/EjJKSZp4A==\n"
    "-----END CERTIFICATE-----\n";

const char* const kTrustAnchors[] = {
    kVeriSignClass3G5,
    kGlobalSignRootCA2028,
};
constexpr uint32_t kTrustAnchorCount = sizeof(kTrustAnchors) / sizeof(kTrustAnchors[0]);

const char* const* g_testAnchors = nullptr;
uint32_t g_testAnchorCount = 0;

// The verification errors a caller may choose to tolerate.
struct Tolerance {
    bool allowExpired;
    bool allowSelfSigned;
};

// Refuses every request for a pass phrase: certificate text from outside must never make the process wait
// for a terminal, as OpenSSL's default callback would for an encrypted PEM block.
int RefusePassphrase(char*, int, int, void*) { return -1; }

// Reads the first PEM certificate of `length` bytes; null when it does not read.
X509* ReadCertificate(const char* text, uint32_t length) {
    if (text == nullptr || length == 0 || length > static_cast<uint32_t>(INT_MAX)) return nullptr;
    BIO* stream = BIO_new_mem_buf(text, static_cast<int>(length));
    if (stream == nullptr) return nullptr;
    X509* certificate = PEM_read_bio_X509(stream, nullptr, &RefusePassphrase, nullptr);
    BIO_free(stream);
    return certificate;
}

// The header at the start, the footer at the very end, then the certificate itself.
X509* ReadFramedCertificate(const String& text) {
    if (text.IsEmpty()) return nullptr;
    if (!text.BeginsWith(String::Wrap(kPEMHeader)) || !text.EndsWith(String::Wrap(kPEMFooter))) return nullptr;
    return ReadCertificate(text.GetBuffer(), text.GetLength());
}

void AddAnchors(X509_STORE* store, const char* const* anchors, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (anchors[i] == nullptr) continue;
        X509* anchor = ReadCertificate(anchors[i], static_cast<uint32_t>(std::strlen(anchors[i])));
        if (anchor == nullptr) continue;  // an anchor that does not read is skipped
        X509_STORE_add_cert(store, anchor);  // the store takes its own reference
        X509_free(anchor);
    }
}

// Lets a tolerated error through and keeps verifying, so that the rest of the chain (the signatures below
// an expired authority included) is still checked.
int ToleratingCallback(int ok, X509_STORE_CTX* context) {
    if (ok) return 1;
    const Tolerance* tolerance = static_cast<const Tolerance*>(X509_STORE_CTX_get_app_data(context));
    if (tolerance == nullptr) return 0;
    const int error = X509_STORE_CTX_get_error(context);
    if (error == X509_V_ERR_CERT_HAS_EXPIRED && tolerance->allowExpired) return 1;
    if (error == X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT && tolerance->allowSelfSigned) return 1;
    return 0;
}

// Logs the thread's OpenSSL error queue as one warning, when it holds text, and empties it.
void LogErrorQueue() {
    BIO* stream = BIO_new(BIO_s_mem());
    if (stream == nullptr) {
        ERR_clear_error();
        return;
    }
    ERR_print_errors(stream);
    char* text = nullptr;
    long length = BIO_get_mem_data(stream, &text);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) --length;
    if (length > 0) {
        String message;
        message.AppendBytes(static_cast<uint32_t>(length), text);
        Log::Warning(kLogCategoryDebug, message.GetBuffer());
    }
    BIO_free(stream);
}

}  // namespace

bool VerifyCertificate(const String& certificate, bool allowExpired, bool allowSelfSigned) {
    ERR_clear_error();
    X509* subject = ReadFramedCertificate(certificate);
    if (subject == nullptr) {
        ERR_clear_error();
        return false;
    }

    bool result = false;
    X509_STORE* store = X509_STORE_new();
    if (store != nullptr) {
        AddAnchors(store, kTrustAnchors, kTrustAnchorCount);
        AddAnchors(store, g_testAnchors, g_testAnchorCount);
        // Every anchor is trusted as it stands, whether or not its own issuer is in the store.
        X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN);

        X509_STORE_CTX* context = X509_STORE_CTX_new();
        if (context != nullptr) {
            Tolerance tolerance = {allowExpired, allowSelfSigned};
            if (X509_STORE_CTX_init(context, store, subject, nullptr) == 1) {
                X509_STORE_CTX_set_app_data(context, &tolerance);
                X509_STORE_CTX_set_verify_cb(context, &ToleratingCallback);
                if (X509_verify_cert(context) > 0) {
                    result = true;
                } else {
                    const int error = X509_STORE_CTX_get_error(context);
                    Log::Warning(kLogCategoryDebug, X509_verify_cert_error_string(error));
                }
            }
            X509_STORE_CTX_free(context);
        }
        X509_STORE_free(store);
    }
    X509_free(subject);
    ERR_clear_error();
    return result;
}

bool VerifyFileSignature(const String& certificate, const Buffer& signature, const Buffer& data) {
    if (signature.IsEmpty() || data.IsEmpty()) return false;
    ERR_clear_error();
    X509* signer = ReadCertificate(certificate.GetBuffer(), certificate.GetLength());
    if (signer == nullptr) {
        ERR_clear_error();
        return false;
    }
    EVP_PKEY* key = X509_get0_pubkey(signer);  // owned by the certificate
    if (key == nullptr) {
        X509_free(signer);
        ERR_clear_error();
        return false;
    }

    int verified = 0;
    EVP_MD_CTX* digest = EVP_MD_CTX_new();
    if (digest != nullptr && EVP_DigestVerifyInit(digest, nullptr, EVP_sha1(), nullptr, key) == 1 &&
        EVP_DigestVerifyUpdate(digest, data.GetData(), data.GetSize()) == 1) {
        verified = EVP_DigestVerifyFinal(digest, signature.GetData(), signature.GetSize());
    }
    if (verified != 1) LogErrorQueue();
    EVP_MD_CTX_free(digest);
    X509_free(signer);
    ERR_clear_error();
    return verified == 1;
}

String GetCertificateText(const String& certificate) {
    String text;
    ERR_clear_error();
    X509* subject = ReadFramedCertificate(certificate);
    if (subject == nullptr) {
        ERR_clear_error();
        return text;
    }
    BIO* stream = BIO_new(BIO_s_mem());
    if (stream != nullptr) {
        if (X509_print(stream, subject) == 1) {
            char* bytes = nullptr;
            const long length = BIO_get_mem_data(stream, &bytes);
            if (length > 0 && length <= static_cast<long>(UINT32_MAX - 1)) {
                text.AppendBytes(static_cast<uint32_t>(length), bytes);
            }
        }
        BIO_free(stream);
    }
    X509_free(subject);
    ERR_clear_error();
    return text;
}

const char* GetBuiltInTrustAnchor(uint32_t index) {
    return index < kTrustAnchorCount ? kTrustAnchors[index] : nullptr;
}

void SetTestTrustAnchors(const char* const* pemTexts, uint32_t count) {
    if (pemTexts == nullptr) count = 0;
    g_testAnchors = count > 0 ? pemTexts : nullptr;
    g_testAnchorCount = count;
}

}  // namespace EngineCore
}  // namespace Nalvora
