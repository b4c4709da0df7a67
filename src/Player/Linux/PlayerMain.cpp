// The stand-alone player's entry point.
#include "Player/Linux/PlayerRun.h"

int main(int argc, char** argv) { return Nalvora::Player::RunPlayer(argc, argv); }
