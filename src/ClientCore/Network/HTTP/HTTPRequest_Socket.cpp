// The request's socket layer: the connection (SocketConnector: address look-up, the direct TCP connection and
// the SOCKS 4 fall-back), the TLS handshake with verification of the server's chain (the system's store) and
// host name, all without waiting; sending, receiving, closing, reconnecting and listening.
#include <errno.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "ClientCore/Network/HTTP/HTTPRequest.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace ClientCore {

using EngineCore::Log;

namespace {

using EngineCore::kLogCategoryNetwork;

// Authorities the tests trust beside the system's store (PEM texts one after another).
EngineCore::Mutex g_testAnchorsMutex;
String g_testAnchors;

bool IsDottedQuad(const String& host) {
    uint32_t start = 0;
    uint32_t end = 0;
    return host.FindPattern("(%d+%.%d+%.%d+%.%d+)$", start, end) && start == 0;
}

void LoadTestAnchors(SSL_CTX* context) {
    g_testAnchorsMutex.Lock();
    if (!g_testAnchors.IsEmpty()) {
        BIO* stream = BIO_new_mem_buf(g_testAnchors.GetBuffer(), static_cast<int>(g_testAnchors.GetLength()));
        X509_STORE* store = SSL_CTX_get_cert_store(context);
        while (X509* certificate = PEM_read_bio_X509(stream, nullptr, nullptr, nullptr)) {
            X509_STORE_add_cert(store, certificate);
            X509_free(certificate);
        }
        ERR_clear_error();
        BIO_free(stream);
    }
    g_testAnchorsMutex.Unlock();
}

}  // namespace

void HTTPRequest::SetTestTrustAnchors(const char* const* pemTexts, uint32_t count) {
    g_testAnchorsMutex.Lock();
    g_testAnchors.Empty();
    for (uint32_t i = 0; pemTexts != nullptr && i < count; ++i) {
        g_testAnchors += pemTexts[i];
        g_testAnchors += "\n";
    }
    g_testAnchorsMutex.Unlock();
}

bool HTTPRequest::StartTLS() {
    m_sslContext = SSL_CTX_new(TLS_client_method());
    if (m_sslContext == nullptr) return false;
    SSL_CTX_set_verify(m_sslContext, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_default_verify_paths(m_sslContext);
    LoadTestAnchors(m_sslContext);
    // A peer closing without a TLS close notify ends the stream; the body's length decides whether it is whole.
    SSL_CTX_set_options(m_sslContext, SSL_OP_IGNORE_UNEXPECTED_EOF);
    SSL_CTX_set_mode(m_sslContext, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    m_ssl = SSL_new(m_sslContext);
    if (m_ssl == nullptr) return false;
    BIO* stream = BIO_new_socket(m_socket, BIO_NOCLOSE);
    SSL_set_bio(m_ssl, stream, stream);
    if (IsDottedQuad(m_connectHost)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_ssl), m_connectHost.GetBuffer());
    } else {
        SSL_set_tlsext_host_name(m_ssl, m_connectHost.GetBuffer());
        SSL_set1_host(m_ssl, m_connectHost.GetBuffer());
    }
    m_isHandshaking = true;
    return true;
}

bool HTTPRequest::StepTLS() {
    const int result = SSL_connect(m_ssl);
    if (result == 1) {
        m_isHandshaking = false;
        m_tlsEvents = 0;
        return true;
    }
    const int error = SSL_get_error(m_ssl, result);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
        m_tlsEvents = error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT;
        ERR_clear_error();
        return false;
    }
    const long verification = SSL_get_verify_result(m_ssl);
    if (verification != X509_V_OK) {
        Log::WarningF(kLogCategoryNetwork, "SSL connection : Certificate can't be verified (error code : %d).",
                      static_cast<int>(verification));
        // The number alone tells a reader little: the verifier's own words follow, with the server asked.
        Log::WarningF(kLogCategoryNetwork, "SSL connection : %s (server %s).",
                      X509_verify_cert_error_string(verification), PrintableText(m_connectHost).GetBuffer());
        m_tlsFailure = "the server's certificate was refused";
    } else {
        Log::WarningF(kLogCategoryNetwork, "Failed to create SSL socket (SSL error code : %d, error code : %d).",
                      error, errno);
        m_tlsFailure = "the secure connection could not be made";
    }
    ERR_clear_error();
    // An unverified server never receives the request.
    Close();
    m_failed = true;
    return false;
}

bool HTTPRequest::Connect() {
    if (IsConnected()) return true;
    if (m_socket < 0) {
        SocketConnector::Result result;
        if (m_connector.IsPending()) {
            result = m_connector.Step();
        } else {
            if (m_connectHost.IsEmpty() || m_port < 1 || m_port > 65535) {
                m_failed = true;
                return false;
            }
            // Plain HTTP alone may go through the SOCKS proxy.
            result = m_connector.Begin(m_connectHost, static_cast<uint16_t>(m_port), m_network, !m_secure);
        }
        if (result == SocketConnector::kConnectorPending) return false;
        if (result != SocketConnector::kConnectorConnected) {
            if (m_connectFailure == SocketConnector::kFailureNone) m_retryTimer.Reset();
            m_connectFailure = m_connector.GetFailure();
            m_connectFailureError = m_connector.GetFailureError();
            m_connector.Reset();
            // A name the resolver says has no address keeps having none: asking again only delays the failure.
            m_failed = m_network == nullptr || m_connectFailure == SocketConnector::kFailureNameNotFound ||
                       !m_network->ShouldRetryConnection();
            return false;
        }
        m_socket = m_connector.TakeSocket();
        m_failed = false;
        m_connectFailure = SocketConnector::kFailureNone;
        // Only a connected request holds room for reading: a queue of waiting ones costs little.
        if (!m_raw.Reserve(kRawCapacity)) {
            Close();
            m_failed = true;
            return false;
        }
        if (!m_secure) return true;
        if (!StartTLS()) {
            Close();
            m_failed = true;
            return false;
        }
    }
    return StepTLS();
}

int32_t HTTPRequest::SendBytes(const uint8_t* bytes, uint32_t size) {
    if (size == 0) return 0;
    if (m_socket < 0) {
        m_socketError = true;
        return -1;
    }
    if (m_ssl != nullptr) {
        const int sent = SSL_write(m_ssl, bytes, static_cast<int>(size));
        if (sent > 0) return sent;
        const int error = SSL_get_error(m_ssl, sent);
        ERR_clear_error();
        return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE ? 0 : -1;
    }
    const ssize_t sent = send(m_socket, bytes, size, MSG_NOSIGNAL);
    if (sent >= 0) return static_cast<int32_t>(sent);
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
}

int32_t HTTPRequest::ReceiveBytes(uint8_t* bytes, uint32_t size) {
    if (m_socket < 0) {
        m_socketError = true;
        return -1;
    }
    if (size > 0x40000000u) size = 0x40000000u;
    if (m_ssl != nullptr) {
        // Bytes already decrypted are taken before the socket is asked again.
        const int got = SSL_read(m_ssl, bytes, static_cast<int>(size));
        if (got > 0) return got;
        const int error = SSL_get_error(m_ssl, got);
        ERR_clear_error();
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return -2;
        if (error == SSL_ERROR_ZERO_RETURN) return 0;
        return -1;
    }
    const ssize_t got = recv(m_socket, bytes, size, 0);
    if (got >= 0) return static_cast<int32_t>(got);
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? -2 : -1;
}

bool HTTPRequest::HasDecryptedBytes() const { return m_ssl != nullptr && SSL_pending(m_ssl) > 0; }

void HTTPRequest::Close() {
    m_connector.Reset();
    if (m_ssl != nullptr) {
        if (m_socket >= 0 && !m_isHandshaking) SSL_shutdown(m_ssl);
        SSL_free(m_ssl);
        m_ssl = nullptr;
        ERR_clear_error();
    }
    if (m_sslContext != nullptr) {
        SSL_CTX_free(m_sslContext);
        m_sslContext = nullptr;
    }
    m_isHandshaking = false;
    m_tlsEvents = 0;
    if (m_socket < 0) return;
    shutdown(m_socket, SHUT_RDWR);
    close(m_socket);
    m_socket = -1;
}

bool HTTPRequest::Reconnect() {
    if (m_platform != 1) return false;
    Close();
    return Connect();
}

bool HTTPRequest::Listen(uint16_t port) {
    if (m_platform != 1) return false;
    const int32_t s = OpenListeningSocket(port);
    if (s < 0) return false;
    const int seconds = m_network != nullptr ? static_cast<int>(m_network->GetSocketTimeout()) : 5;
    const timeval timeout = {seconds, 0};
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    const linger lingerOption = {1, seconds};
    setsockopt(s, SOL_SOCKET, SO_LINGER, &lingerOption, sizeof(lingerOption));
    // The request holds one socket: a connection it had gives way to the listener.
    Close();
    m_socket = s;
    m_port = port;
    m_connectHost = GetLocalHostName();
    Log::MessageF(kLogCategoryNetwork, "Server created on port %d.", static_cast<int>(port));
    return true;
}

}  // namespace ClientCore
}  // namespace Nalvora
