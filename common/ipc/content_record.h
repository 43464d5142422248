// The content service: client registration record, job messages, events and content memories.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hu::ipc {

constexpr std::uint32_t kContentRequestCopyData = 5000;
constexpr std::uint32_t kContentRequestMagic = 5001;

#pragma pack(push, 1)
struct ContentRequestRecord {
    std::uint32_t magic;  // 5001
    std::uint32_t wordA;
    std::uint32_t wordB;
    std::uint32_t clientMessage;
    std::uint32_t clientWindow;
    char16_t path1[256];  // output file of job 1040
    char16_t path2[256];  // picture folder of job 1030
    char16_t path3[256];  // output file of job 1050
};
#pragma pack(pop)
static_assert(sizeof(ContentRequestRecord) == 1556);
static_assert(offsetof(ContentRequestRecord, path2) == 532);
static_assert(offsetof(ContentRequestRecord, path3) == 1044);

constexpr std::uint32_t kDefaultContentMessage = 2135;
constexpr std::uint16_t kContentPort = 21800;

// Jobs and the messages that trigger them (job number = message - 1024).
constexpr std::uint32_t kJobContent = 1021;
constexpr std::uint32_t kJobTraffic = 1022;
constexpr std::uint32_t kJobPictures = 1030;
constexpr std::uint32_t kJobFile1 = 1040;
constexpr std::uint32_t kJobFile3 = 1050;
constexpr std::uint32_t kJobPeriodContent = 5021;
constexpr std::uint32_t kJobPeriodTraffic = 5022;
constexpr unsigned kJobMessageOffset = 1024;
constexpr unsigned kMsgTriggerAll = 1135;
constexpr unsigned kMsgJobFailed = 10077;

// Content memories read by the navigation program.
constexpr const char16_t* kContentMemoryName = u"Tarvo_sharedMem_contivo_ctt";
constexpr const char16_t* kTrafficMemoryName = u"Tarvo_sharedMem_contivo_rtm";
constexpr std::size_t kContentMemorySize = 102400;

// Events: wParam = event * 65536 + job number.
enum ContentEvent : std::uint32_t {
    kEvNoNetwork = 0,
    kEvNotReady = 1,
    kEvConnecting = 10,
    kEvProgress = 11,
    kEvDone = 12,
    kEvPictureTime = 13,
    kEvConnectFailed = 30,
    kEvSendFailed = 31,
    kEvReceiveFailed = 32,
    kEvStatusOther = 33,
    kEvStatus200 = 34,
    kEvStatus400 = 35,
    kEvStatus300 = 37,  // 300..303 give 37..40
    kEvStatus401 = 41,
    kEvStatus700 = 42,
};

}  // namespace hu::ipc
