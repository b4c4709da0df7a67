// Code-signing checks of native plug-ins: does a PEM certificate chain up to a trusted authority, does an
// RSA/SHA-1 signature match data under its key, and the readable dump of a certificate.
//
// Each call builds and frees its own OpenSSL objects; nothing survives between calls and nothing comes from
// the engine's heap except the String that GetCertificateText returns. OpenSSL initialises itself, so the
// checks may run on any thread; the test seam below is set by a test on its own thread, with no check
// running.
//
// Trust anchors: the public authority certificates built into the program, each trusted directly (an
// intermediate authority in the list is an anchor of its own). The list is fixed; tests add their own
// authority through SetTestTrustAnchors and never change it.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

// True when the certificate verifies against the trust anchors at the current time. The text must begin
// with the PEM certificate header line and end with its footer line, with nothing before or after (a final
// line feed is refused). Tolerated verification errors: an expired certificate (error 10) when allowExpired,
// a self-signed leaf that is no anchor (error 18) when allowSelfSigned; a tolerated error does not stop the
// remaining checks of the chain. Any other failure logs the verifier's error text as a warning in
// kLogCategoryDebug (for example "certificate has expired") and gives false.
bool VerifyCertificate(const String& certificate, bool allowExpired, bool allowSelfSigned);

// True when signature is a valid signature with SHA-1 of every byte of data under the public key of the
// PEM certificate (no header test here, and no chain check: call VerifyCertificate for that). False when
// either buffer is empty or the certificate does not read; a signature that does not verify logs OpenSSL's
// error text, when it has one, as a warning in kLogCategoryDebug.
bool VerifyFileSignature(const String& certificate, const Buffer& signature, const Buffer& data);

// OpenSSL's readable dump of the certificate (same header and footer test as VerifyCertificate); the empty
// String on any failure.
String GetCertificateText(const String& certificate);

// PEM text of the built-in trust anchor at index (list order); null past the end.
const char* GetBuiltInTrustAnchor(uint32_t index);

// Test seam: PEM texts trusted in addition to the built-in anchors, until the next call (null or 0 clears).
// The texts are stored, not copied: the caller keeps them alive until it clears them.
void SetTestTrustAnchors(const char* const* pemTexts, uint32_t count);

}  // namespace EngineCore
}  // namespace Nalvora
