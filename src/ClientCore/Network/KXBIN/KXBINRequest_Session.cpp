// The session protocol of a KXBIN connection (main thread): hellos, user id assignment, joins and leaves of
// the local server's session, scene notices, diffusion lists, pings and refusals, handled as requests by a
// player that runs the local server and as replies or notices by a client. A peer on an accepted connection
// acts only for the users registered for that connection.
#include <cstring>

#include "ClientCore/Engine/ClientSession.h"
#include "ClientCore/Network/KXBIN/KXBINConnectionManager.h"
#include "ClientCore/Network/KXBIN/KXBINRequest.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"

namespace Nalvora {
namespace ClientCore {

using EngineCore::Game;
using EngineCore::GamePlayer;

namespace {

// The name of the one application that lets any application's peers in.
const char* const kOpenGameName = "TavrinRemote";

uint32_t ReadSessionU32(const uint8_t* bytes) {
    uint32_t value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

// A user the game does not know counts as not local, as does any user when there is no game, so
// callers then take the remote path.
bool IsLocalUser(const Game* game, uint32_t userID) {
    const GamePlayer* user = game != nullptr ? game->GetPlayer(userID) : nullptr;
    return user != nullptr && user->IsLocal();
}

// A protocol level a peer announces: 2 or more is the current one, anything else the old one.
uint8_t PeerLevel(uint8_t announced) { return announced >= 2 ? 2 : 1; }

// The text of n bytes up to the first zero.
String NameOf(const uint8_t* bytes, uint32_t n) {
    const void* zero = std::memchr(bytes, 0, n);
    String name;
    name.AppendBytes(zero != nullptr ? uint32_t(static_cast<const uint8_t*>(zero) - bytes) : n, bytes);
    return name;
}

}  // namespace

bool KXBINRequest::AcceptsGameID(uint32_t gameID) const {
    const ClientSession* session = m_network->GetClientSession();
    if (gameID == session->GetGameID()) return true;
    const Game* game = session->GetGame();
    return game != nullptr && game->GetName().EqualsText(kOpenGameName);
}

// Copies each control frame out, decides whether it is a request or a reply, filters what an
// accepted peer may say, and hands the rest to HandleControlFrame. The buffer is emptied
// afterwards even if the loop stopped early.
void KXBINRequest::ProcessControlFrames() {
    ClientSession* session = m_network != nullptr ? m_network->GetClientSession() : nullptr;
    if (m_manager != nullptr && session != nullptr) {
        KXBINFrame frame;
        uint32_t position = 0;
        // Answers this host's own connection sends are delivered into this same buffer (and handled in this
        // loop): each frame is copied out before it is handled.
        while (FindFrame(m_controlProcessing.GetData(), m_controlProcessing.GetSize(), position, frame) == kKXBINFrameFound) {
            position = frame.end;
            m_activityStart.store(KXBINNowMicroseconds());
            if (frame.letter != 'S' && frame.letter != 'T' && frame.letter != 'Y') continue;
            // 'Y' is a reply even on a host running the server; 'S' and 'T' are requests there and
            // replies elsewhere.
            const bool request = m_manager->IsServerRunning() && frame.letter != 'Y';
            if (!m_clientSide) {
                // A peer of the local server speaks only for its own users; hellos and user id requests bind
                // them. It is a client: what only a server may tell (ids, statuses, leaves of this player's
                // users) is not taken from it, only its keep-alive.
                if (!request && frame.b != kCodePing && frame.b != kCodePong) continue;
                // These three codes arrive before the user is registered for the connection, so
                // requiring the registration would shut out new peers. A ping or pong outside a
                // request still needs a bound user.
                const bool binds = request && (frame.b == kCodeHello || frame.b == kCodeUserIDRequest ||
                                               frame.b == kCodeAdditionalUserIDRequest);
                if (!binds && !m_manager->IsUserBoundTo(this, frame.a)) continue;
            }
            m_controlFrame.Clear(false);
            m_controlFrame.AddData(frame.end - frame.start, m_controlProcessing.GetData() + frame.start);
            // The handler runs for both sides, but its false result closes accepted connections
            // alone; a client goes on with the next frame.
            if (!HandleControlFrame(frame, m_controlFrame.GetData() + kFrameHeaderSize, request) && !m_clientSide) {
                // A list that passes its frame: the peer is not trusted again.
                MarkClosing();
                break;
            }
        }
    }
    m_controlProcessing.Clear(false);
    m_controlProcessing.SetCursor(0);
}

// Reads the session list (u32 count, then per entry u32 n, n name bytes, u32 users) and an
// optional user id after it. The first pass proves that the list fits, so the second reads without
// tests and a list that overruns changes no status or id.
bool KXBINRequest::HandleHelloReply(const uint8_t* payload, uint32_t size) {
    ClientSession* session = m_network->GetClientSession();
    ClientServerList& list = m_network->GetClientServerList();
    ServerInfos* server = nullptr;
    uint32_t index;
    if (list.currentServerId != 0 && list.gameServers.Find(list.currentServerId, index)) {
        server = &list.gameServers.GetValueAt(index);
        server->sessions.Clear(false);
    }
    if (size <= 4) return true;
    // The whole list is checked against the frame before anything is taken from it.
    const uint32_t count = ReadSessionU32(payload);
    // Kept in 64 bits so a huge n cannot wrap past the tests. Example: n = 6 moves the offset from
    // 4 to 18. An entry takes at least 8 bytes, so an inflated count soon runs into the end of the
    // frame.
    uint64_t at = 4;
    for (uint32_t i = 0; i < count; ++i) {
        if (at + 4 > size) return false;
        const uint64_t n = ReadSessionU32(payload + at);
        at += 4 + n + 4;
        if (at > size) return false;
    }
    at = 4;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t n = ReadSessionU32(payload + at);
        const String name = NameOf(payload + at + 4, n);
        const uint32_t users = ReadSessionU32(payload + at + 4 + n);
        at += 8 + uint64_t(n);
        // With the server unknown the walk still goes on, because the offset must reach the user
        // id behind the list.
        if (server == nullptr) continue;
        const uint32_t key = EngineCore::CRC32::Compute(name.GetLength(), name.GetBuffer(), 0);
        uint32_t entry;
        // Sessions are keyed by the CRC of their name: of two entries with the same key the first
        // stays.
        if (server->sessions.Find(key, entry) || !server->sessions.InsertEmpty(key, entry)) continue;
        server->sessions.GetValueAt(entry).name = name;
        server->sessions.GetValueAt(entry).userCount = users;
    }
    list.serverStatus = list.currentServerId != 0 ? kConnectionStatusConnected : kConnectionStatusNone;
    list.sessionStatus = list.currentSessionId != 0 ? kConnectionStatusConnected : kConnectionStatusNone;
    // The id takes five bytes, a mark and a u32. After an empty list the offset is 4, so the
    // payload needs at least 9 bytes to hold one.
    if (at + 5 <= size && payload[at] == kUserIDMark) {
        const uint32_t userID = ReadSessionU32(payload + at + 1);
        const Game* game = session->GetGame();
        session->ChangeUserID(game != nullptr ? game->GetLocalUserID() : 0, userID);
        m_manager->SetUserRequest(this, userID);
    }
    return true;
}

// Dispatches on the code in frame.b, with frame.a as the user concerned. False is returned for a
// hello reply list or a diffusion list that does not fit its frame; other payloads that are too
// short are ignored with true, which keeps the connection.
bool KXBINRequest::HandleControlFrame(const KXBINFrame& frame, const uint8_t* payload, bool request) {
    ClientSession* session = m_network->GetClientSession();
    Game* game = session->GetGame();
    ClientServerList& list = m_network->GetClientServerList();
    const uint32_t size = frame.length;
    uint32_t user = frame.a;
    switch (frame.b) {
        case kCodeHello:
            // Levels are settled by the first exchange and left alone by later hellos. The calls
            // pass the server's level first, then the client's, with 2 for this host's own side.
            if (request && m_clientLevel.load() == 0) SetLevels(2, frame.letter == 'T' ? 2 : 1);
            if (!request && m_serverLevel.load() == 0) SetLevels(frame.letter == 'Y' ? 2 : 1, 2);
            if (!request) return HandleHelloReply(payload, size);
            if (size < 4 || !AcceptsGameID(ReadSessionU32(payload))) break;
            if (user <= 4 && m_clientLevel.load() <= 1) {
                // An old client without an id gets one with the hello reply.
                user = session->GetLastAssignedUserID() + 1;
                session->SetLastAssignedUserID(user);
                m_manager->SetUserRequest(this, user);
            } else if (!m_clientSide && !IsLocalUser(game, user)) {
                m_manager->BindUser(this, user);
            }
            SendMessage(kCodeHello, user, 0, 1);
            break;

        case kCodeUserIDRequest:
        case kCodeAdditionalUserIDRequest: {
            // Skips a leading level byte, which the newer protocol puts before the rest. Example:
            // a first 'T' request has its level at offset 0 and the game id at 1 to 4; an 'S'
            // request has the game id at 0 to 3. Once the level is known, it decides instead of
            // the letter.
            uint32_t at = 0;
            if (request) {
                if (m_clientLevel.load() == 0) {
                    if (frame.letter == 'T') {
                        if (size < 1) break;
                        SetLevels(2, PeerLevel(payload[0]));
                        at = 1;
                    } else {
                        SetLevels(2, 1);
                    }
                } else if (m_clientLevel.load() >= 2) {
                    at = 1;
                }
                if (size < at + 4 || !AcceptsGameID(ReadSessionU32(payload + at))) break;
                const uint32_t assigned = session->GetLastAssignedUserID() + 1;
                session->SetLastAssignedUserID(assigned);
                m_manager->SetUserRequest(this, assigned);
                SendMessage(frame.b, assigned, user, 1);
                break;
            }
            if (m_serverLevel.load() == 0) {
                if (frame.letter == 'Y') {
                    if (size < 1) break;
                    SetLevels(PeerLevel(payload[0]), 2);
                    at = 1;
                } else {
                    SetLevels(1, 2);
                }
            } else if (m_serverLevel.load() >= 2) {
                at = 1;
            }
            if (size < 5 || size < at + 9 || payload[at] != kUserIDMark) break;
            const uint32_t oldID = ReadSessionU32(payload + at + 1);
            const uint32_t newID = ReadSessionU32(payload + at + 5);
            session->ChangeUserID(oldID, newID);
            m_manager->SetUserRequest(this, newID);
            // The first user joins now just if a session is pending; an additional user joins and
            // reports its scene at once.
            if (frame.b == kCodeUserIDRequest) {
                if (list.sessionStatus == kConnectionStatusPending) SendMessage(kCodeJoin, newID, 0, 0);
            } else {
                SendMessage(kCodeJoin, newID, 0, 0);
                SendMessage(kCodeScene, newID, 0, 0);
            }
            break;
        }

        case kCodeJoin:
            if (request) {
                // u32 game id (not read), u32 n, n bytes of the name and its zero.
                if (size < 8 || ReadSessionU32(payload + 4) > size - 8) break;
                const String name = NameOf(payload + 8, ReadSessionU32(payload + 4));
                const String current = m_manager->GetUserSession(user);
                // A user already in a session leaves it first: its members are told, then the
                // peer, before AddUserToSession changes the membership.
                if (!current.IsEmpty()) {
                    m_manager->SendToSession(kCodeLeave, int32_t(user), 0);
                    SendMessage(kCodeLeave, user, 0, 1);
                }
                if (!m_manager->AddUserToSession(name, user)) {
                    SendMessage(kCodeLeave, user, 0, 1);
                    break;
                }
                if (!m_clientSide) {
                    session->AddRemoteUser(user, 0);
                    m_manager->SetUserRequest(this, user);
                }
                // Sent once the user has been added. The members learn of the newcomer here; the
                // loop below tells the newcomer about each of them, with a join and a scene.
                m_manager->SendToSession(kCodeJoin, int32_t(user), 0);
                SendMessage(kCodeJoin, user, 0, 1);
                SendMessage(kCodeScene, user, 0, 1);
                m_manager->GetSessionUsers(name, m_sessionUsers);
                for (uint32_t other : m_sessionUsers) {
                    if (other == user) continue;
                    SendMessage(kCodeJoin, other, 0, 1);
                    SendMessage(kCodeScene, other, 0, 1);
                }
                break;
            }
            // The first join notice of a pending session clears out the remote users left from
            // before. Their ids are collected first, so removals cannot disturb the walk by index;
            // the status set below keeps later notices from doing it again.
            if (list.sessionStatus == kConnectionStatusPending && game != nullptr && game->GetPlayerCount() > 0) {
                m_sessionUsers.RemoveAll(false);
                for (uint32_t i = 0; i < game->GetPlayerCount(); ++i) {
                    const GamePlayer* player = game->GetPlayerAt(i);
                    if (player != nullptr && !player->IsLocal()) m_sessionUsers.Add(player->GetUserID());
                }
                for (uint32_t id : m_sessionUsers) session->RemoveUser(id);
            }
            list.sessionStatus = kConnectionStatusConnected;
            if (user != kNoUser && IsLocalUser(game, user)) {
                // The server registers a joining remote user with scene 0, so the scene needs
                // reporting when it is anything else.
                if (game->GetPlayer(user)->GetSceneID() != 0) SendMessage(kCodeScene, user, 0, 0);
                break;
            }
            session->AddRemoteUser(user, 0);
            m_manager->SetUserRequest(this, user);
            break;

        case kCodeLeave: {
            const String name = m_manager->GetUserSession(user);
            if (request) {
                // The others of the session are told while the user still belongs to it.
                if (!name.IsEmpty()) m_manager->SendToSession(kCodeLeave, int32_t(user), 0);
                if (!name.IsEmpty()) m_manager->RemoveUserFromSession(name, user);
                if (!IsLocalUser(game, user)) session->RemoveUser(user);
                break;
            }
            if (!name.IsEmpty()) m_manager->RemoveUserFromSession(name, user);
            if (IsLocalUser(game, user)) {
                // The server dropped this player.
                list.serverStatus = kConnectionStatusNone;
                list.sessionStatus = kConnectionStatusNone;
                m_manager->RequestDisconnect();
            } else {
                session->RemoveUser(user);
            }
            break;
        }

        case kCodeScene:
        case kCodeNoScene: {
            uint32_t scene = 0;
            if (frame.b == kCodeScene) {
                if (size < 4) break;
                scene = ReadSessionU32(payload);
            }
            // Also runs for users already known: one added with scene 0 at its join is passed
            // again here with its present scene, and kCodeNoScene passes 0.
            if (!IsLocalUser(game, user)) {
                session->AddRemoteUser(user, scene);
                m_manager->SetUserRequest(this, user);
            }
            if (request) m_manager->SendToSession(int32_t(frame.b), int32_t(user), 0);
            break;
        }

        case kCodeDiffusionList: {
            // u32 0, u32 k, k ids: k must fit the frame.
            if (size < 8) return false;
            const uint32_t count = ReadSessionU32(payload + 4);
            // The product is made in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32
            // bits and pass the test.
            if (uint64_t(count) * 4 > size - 8) return false;
            GamePlayer* player = game != nullptr ? game->GetPlayer(user) : nullptr;
            if (player == nullptr || player->IsLocal()) break;
            // The new list replaces the old one instead of adding to it. An empty one leaves the
            // user without listeners, and the server then forwards none of its voice.
            player->EmptyDiffusionList();
            for (uint32_t i = 0; i < count; ++i) player->AddUserToDiffusionList(ReadSessionU32(payload + 8 + 4 * i));
            break;
        }

        case kCodePing:
            ResetTimers();
            SendMessage(kCodePong, user, 0, request ? 1 : 0);
            break;

        case kCodePong:
            if (!request) {
                uint32_t index;
                if (list.currentServerId != 0 && list.gameServers.Find(list.currentServerId, index)) {
                    // The timer has to be read before ResetTimers below. The average gives the
                    // newest delay half the weight: 0.10 followed by 0.20 becomes 0.15.
                    const float delay = m_manager->GetPingTimerSeconds();
                    m_manager->SetLastPingDelay(delay);
                    ServerInfos& server = list.gameServers.GetValueAt(index);
                    server.pingDelay = delay;
                    server.averagePingDelay = (server.averagePingDelay + delay) * 0.5f;
                }
            }
            m_retryCount.store(0);
            ResetTimers();
            break;

        // A refusal counts just for a player of this machine, and the connection is then given up
        // as after a leave from the server.
        case kCodeRefusal:
            if (user != kNoUser && IsLocalUser(game, user)) {
                list.serverStatus = kConnectionStatusNone;
                list.sessionStatus = kConnectionStatusNone;
                m_manager->RequestDisconnect();
            }
            break;

        default:
            break;
    }
    return true;
}

}  // namespace ClientCore
}  // namespace Nalvora
