// The picture viewer's application object (the framework's entry point runs it).
#include "players/picture/PhotinoApp.h"
#include "players/picture/PictureHeap.h"

namespace {
struct PictureHeapFirst {
    PictureHeapFirst() { photino::UsePictureHeap(); }
} g_pictureHeap;
}  // namespace

CPhotinoApp theApp;
