// The document g_Doc, shared by the hidden window, the engine's users and the player frame.
#include "players/dmb/TelvistoDoc.h"

CTelvistoDoc g_Doc;
