// The receiver emulator: serves an EmulatedReceiver, and the other HID
// interfaces of its scenario, as named pipes to the processes that load the
// replacement hid.dll and setupapi.dll (see emulator_link.h), and writes a log
// of every request and every report in and out.
//
//   ReceiverEmulator.exe SESSION SCENARIO-FILE LOG-FILE [/parent PID]
//       serves until "quit" comes through the control pipe, or until the
//       process PID ends
//   ReceiverEmulator.exe /send SESSION COMMAND...
//       sends one command to a running emulator and prints its answer
//
// One thread, one completion port: every pipe instance is overlapped, and the
// loop wakes for a completion, a late reply or a scripted step.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <list>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "core/win/owners.h"
#include "tests/receiver_emulator/emulated_receiver.h"
#include "tests/receiver_emulator/emulator_link.h"

namespace ventiq::emulator {
namespace {

using win::UniqueHandle;

// Listening instances kept ready per pipe: the link opens a second handle
// right after the first, before this loop may have seen the first connect.
constexpr int kSpareListeners = 4;
// What the HID driver keeps for a handle that nobody reads: the oldest go.
constexpr std::size_t kQueuedReportsPerHandle = 32;
constexpr DWORD kControlBufferBytes = 4096;
// The link's output reports are a few bytes; anything longer is refused whole.
constexpr DWORD kReportBufferBytes = 1024;
// How often the receiver's pipes are looked at for a report that waits there.
constexpr DWORD kPeekMilliseconds = 5;

std::string Narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                         nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length, nullptr, nullptr);
  return narrow;
}

std::wstring Widen(std::string_view text) {
  if (text.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::optional<std::string> ReadWholeFile(const std::wstring& path) {
  const HANDLE opened = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return std::nullopt;
  const UniqueHandle file(opened);
  std::string content;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(file.Get(), buffer, sizeof buffer, &read, nullptr) && read > 0) content.append(buffer, read);
  return content;
}

// One line per event, each written through at once, so that a reader sees
// everything up to the moment it looks, and an emulator that is killed loses nothing.
class Log {
 public:
  explicit Log(const std::wstring& path)
      : file_(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, CREATE_ALWAYS, 0, nullptr)),
        start_(GetTickCount64()) {
    if (file_.Get() == INVALID_HANDLE_VALUE) *file_.Put() = nullptr;
  }
  bool Open() const { return static_cast<bool>(file_); }
  ULONGLONG Now() const { return GetTickCount64() - start_; }

  void Line(const std::string& text) {
    char stamp[32];
    const ULONGLONG now = Now();
    std::snprintf(stamp, sizeof stamp, "%6llu.%03llu  ", now / 1000, now % 1000);
    const std::string line = stamp + text + "\r\n";
    DWORD written = 0;
    WriteFile(file_.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  }

 private:
  UniqueHandle file_;
  ULONGLONG start_;
};

struct Instance;

struct Operation {
  enum class Kind { Connect, Read, Write };
  explicit Operation(Kind operationKind) : kind(operationKind) {}
  OVERLAPPED overlapped{};
  Kind kind;
  Instance* instance = nullptr;
};

// One pipe instance: listening, then one client's handle.
struct Instance {
  explicit Instance(std::string interfaceName) : name(std::move(interfaceName)) {
    connect.instance = this;
    read.instance = this;
    write.instance = this;
  }
  bool Control() const { return name.empty(); }

  std::string name;  // the interface; empty for the control pipe
  HANDLE pipe = INVALID_HANDLE_VALUE;
  int id = 0;  // the handle's number in the log, from its connection on
  bool connected = false;
  bool closed = false;
  int pending = 0;  // operations whose completion is still to come
  Operation connect{Operation::Kind::Connect};
  Operation read{Operation::Kind::Read};
  Operation write{Operation::Kind::Write};
  std::vector<std::uint8_t> readBuffer;
  std::string request;
  std::deque<std::vector<std::uint8_t>> queue;  // input reports not yet in the pipe
  std::vector<std::uint8_t> writing;            // the one on its way
  bool writeBusy = false;
  bool readHeld = false;  // no read posted while the receiver takes no output report
  bool peeking = false;   // the receiver's: a report is looked at before it is read
  bool quitAfterWrite = false;
};

class Emulator {
 public:
  Emulator(std::string session, EmulatedReceiver receiver, Log& log)
      : session_(std::move(session)), receiver_(std::move(receiver)), log_(log) {}

  bool Start(HANDLE parent) {
    parent_ = parent;
    port_.Reset(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
    if (!port_) return false;
    std::string present;
    for (const HidInterface* item : receiver_.PresentInterfaces()) {
      char ids[64];
      std::snprintf(ids, sizeof ids, " %04X:%04X input %u output %u", item->vendorId, item->productId,
                    item->inputLength, item->outputLength);
      present += "\r\n          " + item->name + ids + (item->opens ? "" : " unopenable") +
                 (item->attributes ? "" : " no-attributes");
    }
    log_.Line("session " + session_ + ", interfaces in enumeration order:" + present);
    log_.Line(std::to_string(receiver_.Steps().size()) + " timed steps, timed from the first request");
    for (int i = 0; i < kSpareListeners; ++i) {
      if (!Listen("")) return false;
    }
    ServeInterfaces();
    return true;
  }

  void Run() {
    while (!quit_) {
      DWORD timeout = AnyPeeking() ? kPeekMilliseconds : 200;
      if (const std::optional<ULONGLONG> due = NextWake()) {
        const ULONGLONG now = log_.Now();
        timeout = *due <= now ? 0 : static_cast<DWORD>(std::min<ULONGLONG>(*due - now, timeout));
      }
      DWORD bytes = 0;
      ULONG_PTR key = 0;
      OVERLAPPED* overlapped = nullptr;
      const BOOL ok = GetQueuedCompletionStatus(port_.Get(), &bytes, &key, &overlapped, timeout);
      const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
      if (overlapped) Completed(*CONTAINING_RECORD(overlapped, Operation, overlapped), error, bytes);
      Deliver();
      PeekReceiverPipes();
      RunSteps();
      PullOutWhenDue();
      if (parent_ && WaitForSingleObject(parent_, 0) == WAIT_OBJECT_0) {
        log_.Line("the process that started the emulator has ended");
        break;
      }
    }
    log_.Line("emulator ends");
  }

 private:
  struct Delivery {
    ULONGLONG due;
    std::string name;
    std::vector<std::uint8_t> report;
  };

  std::optional<ULONGLONG> NextWake() const {
    std::optional<ULONGLONG> next;
    for (const Delivery& delivery : deliveries_) {
      if (!next || delivery.due < *next) next = delivery.due;
    }
    if (unplugDue_ && (!next || *unplugDue_ < *next)) next = unplugDue_;
    if (firstRequest_) {
      if (const std::optional<std::uint64_t> step = receiver_.NextStepDue()) {
        const ULONGLONG due = *firstRequest_ + *step;
        if (!next || due < *next) next = due;
      }
    }
    return next;
  }

  // Scenario time: milliseconds since the first request of a deliverable.
  std::uint64_t ScenarioNow() const { return firstRequest_ ? log_.Now() - *firstRequest_ : 0; }

  void FirstRequest() {
    if (firstRequest_) return;
    firstRequest_ = log_.Now();
    receiver_.Freeze();
    log_.Line("first request: scenario time starts");
  }

  bool Listen(const std::string& name) {
    auto created = std::make_unique<Instance>(name);
    Instance& instance = *created;
    const std::string pipeName = name.empty() ? ControlPipe(session_) : InterfacePipe(session_, name);
    // An interface's pipe has no inbound buffer: a write returns only once this
    // loop has read the report, which keeps every command before its answer.
    instance.pipe = CreateNamedPipeA(pipeName.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                     PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES,
                                     name.empty() ? kControlBufferBytes : 4096, name.empty() ? kControlBufferBytes : 0,
                                     0, nullptr);
    if (instance.pipe == INVALID_HANDLE_VALUE) {
      log_.Line("error: pipe " + pipeName + " cannot be made (" + std::to_string(GetLastError()) + ")");
      return false;
    }
    if (!CreateIoCompletionPort(instance.pipe, port_.Get(), 0, 0)) {
      CloseHandle(instance.pipe);
      return false;
    }
    instances_.push_back(std::move(created));
    if (ConnectNamedPipe(instance.pipe, &instance.connect.overlapped)) {
      ++instance.pending;
    } else if (const DWORD error = GetLastError(); error == ERROR_IO_PENDING) {
      ++instance.pending;
    } else if (error == ERROR_PIPE_CONNECTED) {
      // The client came between creation and connect: no completion will follow.
      Connected(instance);
    } else {
      Close(instance);
      return false;
    }
    return true;
  }

  // Pipes for every present interface that can be opened and has none yet.
  void ServeInterfaces() {
    for (const HidInterface* item : receiver_.PresentInterfaces()) {
      if (!item->opens || served_.contains(item->name)) continue;
      served_.insert(item->name);
      for (int i = 0; i < kSpareListeners; ++i) Listen(item->name);
    }
  }

  void Unplug() {
    served_.erase(std::string(kReceiverName));
    std::string broken;
    for (const auto& instance : instances_) {
      if (instance->name != kReceiverName || instance->closed) continue;
      if (instance->connected) broken += " #" + std::to_string(instance->id);
      Close(*instance);
    }
    log_.Line("receiver unplugged" + (broken.empty() ? std::string() : ", its handles" + broken + " broken"));
    Sweep();
  }

  void SyncPlug(bool wasPlugged) {
    if (wasPlugged && !receiver_.Plugged()) Unplug();
    if (!wasPlugged && receiver_.Plugged()) {
      log_.Line("receiver plugged in");
      ServeInterfaces();
    }
    // Output taken again: the reports waiting in the pipes are read now.
    if (receiver_.TakesOutput()) {
      for (const auto& instance : instances_) {
        if (instance->readHeld && !instance->closed) {
          instance->readHeld = false;
          StartRead(*instance);
        }
      }
    }
  }

  // The receiver pulled out while its answer is awaited ("replies unplug MS").
  void PullOutWhenDue() {
    if (!unplugDue_ || log_.Now() < *unplugDue_) return;
    unplugDue_.reset();
    const bool wasPlugged = receiver_.Plugged();
    receiver_.Apply("unplug", ScenarioNow());
    log_.Line("pulled out while its answer was awaited");
    SyncPlug(wasPlugged);
  }

  void Completed(Operation& operation, DWORD error, DWORD bytes) {
    Instance& instance = *operation.instance;
    --instance.pending;
    if (instance.closed) {
      Sweep();
      return;
    }
    switch (operation.kind) {
      case Operation::Kind::Connect:
        if (error == ERROR_SUCCESS || error == ERROR_PIPE_CONNECTED) {
          Connected(instance);
        } else {
          Close(instance);
        }
        break;
      case Operation::Kind::Read:
        if (error == ERROR_SUCCESS || error == ERROR_MORE_DATA) {
          OnMessage(instance, bytes, error == ERROR_MORE_DATA);
          if (!instance.closed) StartRead(instance);
        } else {
          Disconnected(instance);
        }
        break;
      case Operation::Kind::Write:
        instance.writeBusy = false;
        if (error != ERROR_SUCCESS) break;
        if (instance.quitAfterWrite) quit_ = true;
        StartWrite(instance);
        break;
    }
    Sweep();
  }

  void Connected(Instance& instance) {
    instance.connected = true;
    instance.readBuffer.assign(instance.Control() ? kControlBufferBytes : kReportBufferBytes, 0);
    if (!instance.Control()) {
      FirstRequest();
      instance.id = ++handles_;
      log_.Line("open #" + std::to_string(instance.id) + " " + instance.name);
    }
    // Another one ready for the next client.
    Listen(instance.name);
    StartRead(instance);
  }

  void Disconnected(Instance& instance) {
    if (!instance.Control()) log_.Line("close #" + std::to_string(instance.id) + " " + instance.name);
    Close(instance);
  }

  bool IsReceiver(const Instance& instance) const {
    const HidInterface* item = instance.Control() ? nullptr : receiver_.Find(instance.name);
    return item != nullptr && item->receiver;
  }

  bool AnyPeeking() const {
    return std::any_of(instances_.begin(), instances_.end(),
                       [](const auto& instance) { return instance->peeking && !instance->closed; });
  }

  // HID fails a write that the receiver cannot take, and a pipe's write ends
  // only when its report is read: a report is looked at in the pipe first. One
  // that HID refuses is never read, and its handle is broken, which fails the
  // write; the link then goes down, as over HID.
  void PeekReceiverPipes() {
    // Handles closed first: the link closes its old read handle before it
    // writes, and the log keeps that order.
    for (const auto& owned : instances_) {
      Instance& instance = *owned;
      if (!instance.peeking || instance.closed) continue;
      DWORD available = 0;
      if (!PeekNamedPipe(instance.pipe, nullptr, 0, nullptr, &available, nullptr)) {
        instance.peeking = false;
        Disconnected(instance);
      }
    }
    // A receiver that takes no output report leaves each write waiting in its pipe.
    if (!receiver_.TakesOutput()) {
      Sweep();
      return;
    }
    for (const auto& owned : instances_) {
      Instance& instance = *owned;
      if (!instance.peeking || instance.closed) continue;
      std::vector<std::uint8_t> report(kReportBufferBytes, 0);
      DWORD copied = 0;
      DWORD available = 0;
      DWORD leftOfMessage = 0;
      if (!PeekNamedPipe(instance.pipe, report.data(), static_cast<DWORD>(report.size()), &copied, &available,
                         &leftOfMessage)) {
        instance.peeking = false;
        Disconnected(instance);
        continue;
      }
      if (available == 0) continue;
      report.resize(copied);
      const std::optional<std::string> refused =
          leftOfMessage > 0 ? std::optional<std::string>("refused: longer than " + std::to_string(kReportBufferBytes) +
                                                         " bytes")
                            : receiver_.Refusal(report);
      instance.peeking = false;
      if (refused) {
        log_.Line("out #" + std::to_string(instance.id) + " " + instance.name + ": " + HexBytes(report) + " (" +
                  *refused + "; the write fails, handle #" + std::to_string(instance.id) + " broken)");
        Close(instance);
        continue;
      }
      PostRead(instance);
    }
    Sweep();
  }

  void StartRead(Instance& instance) {
    // A receiver that takes no output report leaves each write waiting in its
    // pipe, which has no inbound buffer, until it reads again.
    if (IsReceiver(instance) && !receiver_.TakesOutput()) {
      instance.readHeld = true;
      return;
    }
    if (IsReceiver(instance)) {
      instance.peeking = true;
      return;
    }
    PostRead(instance);
  }

  void PostRead(Instance& instance) {
    if (ReadFile(instance.pipe, instance.readBuffer.data(), static_cast<DWORD>(instance.readBuffer.size()), nullptr,
                 &instance.read.overlapped)) {
      ++instance.pending;
      return;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_IO_PENDING || error == ERROR_MORE_DATA) {
      ++instance.pending;
    } else {
      Disconnected(instance);
    }
  }

  void StartWrite(Instance& instance) {
    if (instance.writeBusy || instance.queue.empty() || instance.closed) return;
    instance.writing = std::move(instance.queue.front());
    instance.queue.pop_front();
    if (WriteFile(instance.pipe, instance.writing.data(), static_cast<DWORD>(instance.writing.size()), nullptr,
                  &instance.write.overlapped) ||
        GetLastError() == ERROR_IO_PENDING) {
      ++instance.pending;
      instance.writeBusy = true;
    }
  }

  void OnMessage(Instance& instance, DWORD bytes, bool moreToCome) {
    const std::span<const std::uint8_t> message(instance.readBuffer.data(), bytes);
    if (instance.Control()) {
      instance.request.append(message.begin(), message.end());
      if (moreToCome) return;
      Reply(instance, AnswerRequest(std::exchange(instance.request, {}), instance));
      return;
    }
    const std::string who = "#" + std::to_string(instance.id) + " " + instance.name;
    if (moreToCome) {
      // Longer than any report: refused, and so is whatever of it follows.
      log_.Line("out " + who + ": refused, longer than " + std::to_string(kReportBufferBytes) + " bytes");
      return;
    }
    const HidInterface* item = receiver_.Find(instance.name);
    if (!item || !item->receiver) {
      log_.Line("out " + who + ": " + HexBytes(message) + " (not the receiver: no answer)");
      return;
    }
    const std::uint64_t now = ScenarioNow();
    const Received received = receiver_.Receive(message, now);
    log_.Line("out " + who + ": " + HexBytes(message) + " (" + received.meaning + ")");
    if (received.unplugAfterMilliseconds) {
      unplugDue_ = log_.Now() + *received.unplugAfterMilliseconds;
      log_.Line("no answer: pulled out in " + std::to_string(*received.unplugAfterMilliseconds) + " ms");
      return;
    }
    if (!received.answer) {
      log_.Line("no answer");
      return;
    }
    deliveries_.push_back({log_.Now() + received.answer->delayMilliseconds, instance.name, received.answer->report});
    if (received.answer->delayMilliseconds > 0) {
      log_.Line("answer in " + std::to_string(received.answer->delayMilliseconds) + " ms");
    }
    Deliver();
  }

  // Each input report goes to every handle open on its interface when it is sent.
  void Deliver() {
    const ULONGLONG now = log_.Now();
    for (auto delivery = deliveries_.begin(); delivery != deliveries_.end();) {
      if (delivery->due > now) {
        ++delivery;
        continue;
      }
      std::string handles;
      std::vector<Instance*> targets;
      for (const auto& instance : instances_) {
        if (instance->closed || !instance->connected || instance->name != delivery->name) continue;
        handles += "#" + std::to_string(instance->id) + " ";
        targets.push_back(instance.get());
      }
      // Logged before it goes out: whoever has read the report finds it in the log.
      log_.Line("in " + (handles.empty() ? std::string("(no open handle) ") : handles) + delivery->name + ": " +
                HexBytes(delivery->report));
      for (Instance* instance : targets) {
        if (instance->queue.size() >= kQueuedReportsPerHandle) instance->queue.pop_front();
        instance->queue.push_back(delivery->report);
        StartWrite(*instance);
      }
      delivery = deliveries_.erase(delivery);
    }
  }

  void RunSteps() {
    if (!firstRequest_) return;
    const bool wasPlugged = receiver_.Plugged();
    try {
      for (const EmulatedReceiver::Step& step : receiver_.RunDueSteps(ScenarioNow())) {
        char due[32];
        std::snprintf(due, sizeof due, "%.3f", static_cast<double>(step.due) / 1000);
        log_.Line("step at " + std::string(due) + " s (line " + std::to_string(step.line) + "): " + step.command);
      }
    } catch (const ScenarioError& error) {
      log_.Line(std::string("error: ") + error.what());
    }
    SyncPlug(wasPlugged);
  }

  std::string AnswerRequest(const std::string& request, Instance& instance) {
    const std::vector<std::string> words = Words(request);
    if (words.size() == 1 && words[0] == "list") {
      FirstRequest();
      std::string names;
      std::string shown;
      for (const HidInterface* item : receiver_.PresentInterfaces()) {
        names += item->name + "\n";
        shown += (shown.empty() ? "" : ", ") + item->name;
      }
      log_.Line("list: " + (shown.empty() ? std::string("no interface") : shown));
      return names;
    }
    if (words.size() == 2 && (words[0] == "attributes" || words[0] == "caps")) {
      FirstRequest();
      const HidInterface* item = receiver_.Find(words[1]);
      const bool present = item && (!item->receiver || receiver_.Plugged());
      char answer[64] = "fail";
      char shown[64] = "fail";
      if (present && words[0] == "attributes" && item->attributes) {
        std::snprintf(answer, sizeof answer, "%04X %04X", item->vendorId, item->productId);
        std::snprintf(shown, sizeof shown, "%04X:%04X", item->vendorId, item->productId);
      } else if (present && words[0] == "caps") {
        std::snprintf(answer, sizeof answer, "%u %u", item->inputLength, item->outputLength);
        std::snprintf(shown, sizeof shown, "input %u, output %u", item->inputLength, item->outputLength);
      }
      log_.Line(words[0] + " " + words[1] + ": " + shown);
      return answer;
    }
    if (words.size() == 1 && words[0] == "quit") {
      log_.Line("command: quit");
      instance.quitAfterWrite = true;
      return "ok";
    }
    const bool wasPlugged = receiver_.Plugged();
    try {
      receiver_.Apply(request, ScenarioNow());
      log_.Line("command: " + request);
      SyncPlug(wasPlugged);
      return "ok";
    } catch (const ScenarioError& error) {
      log_.Line("command: " + request + ": " + error.what());
      return std::string("error: ") + error.what();
    }
  }

  void Reply(Instance& instance, const std::string& answer) {
    instance.queue.emplace_back(answer.begin(), answer.end());
    StartWrite(instance);
  }

  void Close(Instance& instance) {
    if (instance.closed) return;
    instance.closed = true;
    // Whatever is still under way ends now, each with its completion.
    CloseHandle(instance.pipe);
    instance.pipe = INVALID_HANDLE_VALUE;
  }

  // Frees the instances that are closed and expect no more completions.
  void Sweep() {
    instances_.remove_if([](const std::unique_ptr<Instance>& instance) {
      return instance->closed && instance->pending == 0;
    });
  }

  std::string session_;
  EmulatedReceiver receiver_;
  Log& log_;
  HANDLE parent_ = nullptr;
  UniqueHandle port_;
  std::list<std::unique_ptr<Instance>> instances_;
  std::set<std::string> served_;
  std::vector<Delivery> deliveries_;
  std::optional<ULONGLONG> firstRequest_;
  std::optional<ULONGLONG> unplugDue_;
  int handles_ = 0;
  bool quit_ = false;
};

int Send(const std::string& session, const std::string& command) {
  const std::optional<std::string> answer = AskEmulator(session, command);
  if (!answer) {
    std::fprintf(stderr, "no emulator answers as session %s\n", session.c_str());
    return 1;
  }
  std::printf("%s\n", answer->c_str());
  return answer->starts_with("error") ? 1 : 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: ReceiverEmulator SESSION SCENARIO-FILE LOG-FILE [/parent PID]\n"
               "       ReceiverEmulator /send SESSION COMMAND...\n");
  return 2;
}

int Main(const std::vector<std::string>& arguments) {
  if (arguments.size() >= 3 && arguments[0] == "/send") {
    std::string command;
    for (std::size_t i = 2; i < arguments.size(); ++i) command += (i > 2 ? " " : "") + arguments[i];
    return Send(arguments[1], command);
  }
  if (arguments.size() != 3 && !(arguments.size() == 5 && arguments[3] == "/parent")) return Usage();

  const std::optional<std::string> scenario = ReadWholeFile(Widen(arguments[1]));
  if (!scenario) {
    std::fprintf(stderr, "the scenario %s cannot be read\n", arguments[1].c_str());
    return 1;
  }
  std::optional<EmulatedReceiver> receiver;
  try {
    receiver = EmulatedReceiver::FromScenario(*scenario);
  } catch (const ScenarioError& error) {
    std::fprintf(stderr, "%s: %s\n", arguments[1].c_str(), error.what());
    return 1;
  }
  Log log(Widen(arguments[2]));
  if (!log.Open()) {
    std::fprintf(stderr, "the log %s cannot be written\n", arguments[2].c_str());
    return 1;
  }
  UniqueHandle parent;
  if (arguments.size() == 5) {
    parent.Reset(OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::strtoul(arguments[4].c_str(), nullptr, 10))));
    if (!parent) {
      std::fprintf(stderr, "process %s is not running\n", arguments[4].c_str());
      return 1;
    }
  }
  Emulator emulator(arguments[0], std::move(*receiver), log);
  if (!emulator.Start(parent.Get())) {
    std::fprintf(stderr, "the pipes of session %s cannot be made; is another emulator serving it?\n",
                 arguments[0].c_str());
    return 1;
  }
  emulator.Run();
  return 0;
}

}  // namespace
}  // namespace ventiq::emulator

int main() {
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 1; words && i < count; ++i) arguments.push_back(ventiq::emulator::Narrow(words[i]));
  LocalFree(words);
  return ventiq::emulator::Main(arguments);
}
