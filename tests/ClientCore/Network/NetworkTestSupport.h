// A Kernel with a network manager and the client session it reports to, as the client engine links them.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "ClientCore/Engine/ClientSession.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/GameTestSupport.h"
#include "EngineCore/Kernel/Kernel.h"

class NetworkFixture : public GameTestSupport::GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        network.reset(new Nalvora::ClientCore::NetworkManager());
        session.reset(new Nalvora::ClientCore::ClientSession());
        ASSERT_TRUE(network->Initialize(kernel, session.get()));
        session->SetNetworkManager(network.get());
    }
    void TearDown() override {
        session.reset();
        network.reset();
        GameFixture::TearDown();
    }

    std::unique_ptr<Nalvora::ClientCore::NetworkManager> network;
    std::unique_ptr<Nalvora::ClientCore::ClientSession> session;
};
