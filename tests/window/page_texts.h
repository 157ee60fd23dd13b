#pragma once
// What the page and the desktop see of a download, as the window tests
// compare them: the notifications' exact texts and the failure box's call.
namespace tarnel::test {

inline constexpr char kStart[] = R"({"msg_type":"dnld","status":1,"status_text":"dnld_start"})";
inline constexpr char kFinish[] = R"({"msg_type":"dnld","status":2,"status_text":"dnld_finished"})";
inline constexpr char kFailed[] = R"({"msg_type":"dnld","reason":"network","status":0,"status_text":"dnld_failed"})";
inline constexpr char kFailed404[] =
    R"({"http_status":404,"msg_type":"dnld","reason":"http","status":0,"status_text":"dnld_failed"})";
inline constexpr char kFailed500[] =
    R"({"http_status":500,"msg_type":"dnld","reason":"http","status":0,"status_text":"dnld_failed"})";
inline constexpr char kFailedFile[] = R"({"msg_type":"dnld","reason":"file","status":0,"status_text":"dnld_failed"})";
inline constexpr char kCancelled[] =
    R"({"msg_type":"dnld","reason":"cancelled","status":0,"status_text":"dnld_failed"})";
inline constexpr char kInstallFailed[] = "MessageBox 运行安装程序失败，请手动执行... | 运行失败 | 0";

}  // namespace tarnel::test
