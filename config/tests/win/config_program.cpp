#include "config/tests/win/config_program.h"

#include <gtest/gtest.h>
#include <commctrl.h>
#include <wincodec.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "config/tests/win/test_sp_voice.h"
#include "config/win/frm_main_ids.h"
#include "config/win/pictures.h"
#include "tests/support/time_scale.h"

namespace ventiq::wintest {
namespace {

using win::ComPtr;
using win::UniqueBitmap;
using win::UniqueMemoryDc;

constexpr wchar_t kVoiceProgIdClass[] = L"SAPI.SpVoice\\CLSID";
// Wine's own speech class, for a prefix that an interrupted run left pointing at the test voice.
constexpr wchar_t kWineVoiceClass[] = L"{96749377-3391-11D2-9EE3-00C04F797396}";
constexpr DWORD kWindowWait = 20000;

std::wstring TestVoiceKey() { return std::wstring(L"CLSID\\") + kTestVoiceClsidText; }

std::optional<std::wstring> ClassesText(const std::wstring& key, const wchar_t* value = nullptr) {
  wchar_t text[512];
  DWORD size = sizeof text;
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), value, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(text);
}

bool SetClassesText(const std::wstring& key, const wchar_t* value, const std::wstring& text) {
  return RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), value, REG_SZ, text.c_str(),
                         static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool Exists(const std::wstring& file) { return GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring Folder(UINT (*query)(LPWSTR, UINT)) {
  wchar_t folder[MAX_PATH];
  const UINT length = query(folder, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::wstring(folder, length) : std::wstring();
}
UINT SystemFolder(LPWSTR buffer, UINT size) { return GetSystemDirectoryW(buffer, size); }
UINT WindowsFolder(LPWSTR buffer, UINT size) { return GetWindowsDirectoryW(buffer, size); }

bool RunsUnderWow64() {
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

struct WindowSearch {
  DWORD processId;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectShown(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<WindowSearch*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == search->processId && IsWindowVisible(window)) search->found.push_back(window);
  return TRUE;
}

std::wstring ClassName(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, static_cast<int>(std::size(name)));
  return name;
}

struct ControlSearch {
  int id;
  HWND found;
};

BOOL CALLBACK CollectControl(HWND control, LPARAM parameter) {
  reinterpret_cast<std::map<int, HWND>*>(parameter)->emplace(GetDlgCtrlID(control), control);
  return TRUE;
}

BOOL CALLBACK FindControl(HWND control, LPARAM parameter) {
  auto* search = reinterpret_cast<ControlSearch*>(parameter);
  if (GetDlgCtrlID(control) != search->id) return TRUE;
  search->found = control;
  return FALSE;
}

// Memory in another process, for the control messages that carry a pointer
// and that the system does not copy between processes.
class RemoteMemory {
 public:
  RemoteMemory(HANDLE process, std::size_t size)
      : process_(process), address_(VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE)) {}
  ~RemoteMemory() {
    if (address_) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
  }
  RemoteMemory(const RemoteMemory&) = delete;
  RemoteMemory& operator=(const RemoteMemory&) = delete;
  void* Address() const { return address_; }
  bool Write(const void* data, std::size_t size, std::size_t offset = 0) const {
    return WriteProcessMemory(process_, static_cast<char*>(address_) + offset, data, size, nullptr) != FALSE;
  }
  bool Read(void* data, std::size_t size, std::size_t offset = 0) const {
    return ReadProcessMemory(process_, static_cast<const char*>(address_) + offset, data, size, nullptr) != FALSE;
  }

 private:
  HANDLE process_;
  void* address_;
};

// What the screen shows in a rectangle, as 32-bit pixels, top row first.
std::vector<std::uint32_t> CaptureScreen(const RECT& area) {
  const LONG width = area.right - area.left;
  const LONG height = area.bottom - area.top;
  if (width <= 0 || height <= 0) return {};
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const win::WindowDc screen(nullptr);
  UniqueBitmap bitmap(CreateDIBSection(screen.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  UniqueMemoryDc memory(CreateCompatibleDC(screen.Get()));
  if (!bitmap || !memory || !bits) return {};
  {
    const win::Selection selected(memory.Get(), bitmap.Get());
    BitBlt(memory.Get(), 0, 0, width, height, screen.Get(), area.left, area.top, SRCCOPY);
    GdiFlush();
  }
  const auto* pixels = static_cast<const std::uint32_t*>(bits);
  return std::vector<std::uint32_t>(pixels, pixels + static_cast<std::size_t>(width) * height);
}

// The imaging component's factory, made by class identifier alone so that
// the test imports nothing more than COM.
constexpr CLSID kImagingFactory = {0xcacaf262, 0x9370, 0x4615, {0xa1, 0x3b, 0x9f, 0x55, 0x39, 0xda, 0x4c, 0x0a}};
constexpr GUID kPngContainer = {0x1b7cfaf4, 0x713f, 0x473c, {0xbb, 0xcd, 0x61, 0x37, 0x42, 0x5f, 0xae, 0xaf}};
constexpr GUID kFormat32bppBgr = {0x6fddc324, 0x4e03, 0x4bfe, {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, 0x0e}};

bool WritePng(const std::wstring& file, const std::vector<std::uint32_t>& pixels, UINT width, UINT height) {
  ComPtr<IWICImagingFactory> factory;
  if (FAILED(CoCreateInstance(kImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              factory.PutVoid()))) {
    return false;
  }
  ComPtr<IWICStream> stream;
  ComPtr<IWICBitmapEncoder> encoder;
  ComPtr<IWICBitmapFrameEncode> frame;
  WICPixelFormatGUID format = kFormat32bppBgr;
  const bool written =
      SUCCEEDED(factory->CreateStream(stream.Put())) &&
      SUCCEEDED(stream->InitializeFromFilename(file.c_str(), GENERIC_WRITE)) &&
      SUCCEEDED(factory->CreateEncoder(kPngContainer, nullptr, encoder.Put())) &&
      SUCCEEDED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)) &&
      SUCCEEDED(encoder->CreateNewFrame(frame.Put(), nullptr)) && SUCCEEDED(frame->Initialize(nullptr)) &&
      SUCCEEDED(frame->SetSize(width, height)) && SUCCEEDED(frame->SetPixelFormat(&format)) &&
      IsEqualGUID(format, kFormat32bppBgr) &&
      SUCCEEDED(frame->WritePixels(height, width * 4, static_cast<UINT>(pixels.size() * 4),
                                   reinterpret_cast<BYTE*>(const_cast<std::uint32_t*>(pixels.data())))) &&
      SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
  return written;
}

}  // namespace

std::wstring Wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  std::wstring wide(utf8.size(), L'\0');
  wide.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                                           wide.data(), static_cast<int>(wide.size()))));
  return wide;
}

std::string Utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  std::string utf8(wide.size() * 3, '\0');
  utf8.resize(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                                           utf8.data(), static_cast<int>(utf8.size()), nullptr,
                                                           nullptr)));
  return utf8;
}

std::wstring BuildFile(std::string_view hostPath) {
  std::wstring path = Wide(hostPath);
  std::replace(path.begin(), path.end(), L'/', L'\\');
  // Wine shows the host's root folder as drive Z:.
  if (path.starts_with(L'\\')) path.insert(0, L"Z:");
  return path;
}

std::vector<std::string> Lines(std::string_view content) { return testing::NonBlankLines(content); }

std::string Value(std::string_view content, std::string_view section, std::string_view key) {
  std::string current;
  for (const std::string& line : Lines(content)) {
    if (line.starts_with('[')) {
      current = line.substr(1, line.find(']') - 1);
    } else if (current == section && line.starts_with(std::string(key) + "=")) {
      return line.substr(key.size() + 1);
    }
  }
  return "<missing>";
}

std::vector<std::string> LogLines(const std::wstring& file) {
  std::ifstream in(std::filesystem::path(file), std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

SpeechStandIn::SpeechStandIn(const std::wstring& voiceDll) {
  previousClass_ = ClassesText(kVoiceProgIdClass).value_or(L"");
  if (previousClass_ == kTestVoiceClsidText) previousClass_ = kWineVoiceClass;
  installed_ = SetClassesText(TestVoiceKey() + L"\\InprocServer32", nullptr, voiceDll) &&
               SetClassesText(TestVoiceKey() + L"\\InprocServer32", L"ThreadingModel", L"Apartment") &&
               SetClassesText(kVoiceProgIdClass, nullptr, kTestVoiceClsidText);
}

void SpeechStandIn::PointAt(const std::wstring& classId) const { SetClassesText(kVoiceProgIdClass, nullptr, classId); }

void SpeechStandIn::PointAtTestVoice() const { PointAt(kTestVoiceClsidText); }

SpeechStandIn::~SpeechStandIn() {
  if (!previousClass_.empty()) {
    SetClassesText(kVoiceProgIdClass, nullptr, previousClass_);
  } else {
    RegDeleteTreeW(HKEY_CLASSES_ROOT, kVoiceProgIdClass);
  }
  RegDeleteTreeW(HKEY_CLASSES_ROOT, TestVoiceKey().c_str());
}

KeyboardStandIn::KeyboardStandIn(const std::wstring& testOsk) {
  const std::wstring system = Folder(&SystemFolder);
  std::vector<std::wstring> keepClear;
  if (RunsUnderWow64()) {
    place_ = Folder(&WindowsFolder) + L"\\Sysnative\\osk.exe";
    keepClear.push_back(system + L"\\osk.exe");
  } else {
    place_ = system + L"\\osk.exe";
  }
  keepClear.push_back(place_);
  for (const std::wstring& file : keepClear) {
    const std::wstring aside = file + L".ventiq-saved";
    // A stand-in that an interrupted run left in place goes; what it had put aside comes back later.
    if (Exists(aside)) {
      DeleteFileW(file.c_str());
      moved_.push_back({file, aside});
    } else if (Exists(file)) {
      if (MoveFileW(file.c_str(), aside.c_str())) moved_.push_back({file, aside});
    }
  }
  installed_ = CopyFileW(testOsk.c_str(), place_.c_str(), FALSE) != FALSE;
}

KeyboardStandIn::~KeyboardStandIn() {
  DeleteFileW(place_.c_str());
  for (const Moved& file : moved_) MoveFileW(file.aside.c_str(), file.original.c_str());
}

ConfigProgram::ConfigProgram(std::optional<std::string_view> settings)
    : folder_(std::make_shared<testing::TempFolder>()) {
  const std::wstring folder = folder_->Path().wstring();
  exe_ = folder + L"\\VentiqConfig.exe";
  settingsFile_ = folder + L"\\Ventiq.ini";
  EXPECT_TRUE(CopyFileW(BuildFile(VENTIQ_CONFIG_EXE).c_str(), exe_.c_str(), FALSE)) << "copying VentiqConfig.exe";
  if (settings) WriteSettings(*settings);
}

ConfigProgram ConfigProgram::At(const std::wstring& exe) {
  ConfigProgram program{Existing{}};
  program.exe_ = exe;
  program.settingsFile_ = exe.substr(0, exe.find_last_of(L'\\')) + L"\\Ventiq.ini";
  return program;
}

bool ConfigProgram::HasSettings() const { return Exists(settingsFile_); }

std::string ConfigProgram::Settings() const {
  std::ifstream in(std::filesystem::path(settingsFile_), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void ConfigProgram::WriteSettings(std::string_view content) const {
  std::ofstream out(std::filesystem::path(settingsFile_), std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

UniqueHandle ConfigProgram::Launch(const std::vector<std::pair<std::wstring, std::wstring>>& environment) const {
  std::vector<wchar_t> block;
  if (!environment.empty()) {
    // This process's variables with the given ones put over them.
    std::vector<std::wstring> variables;
    if (wchar_t* strings = GetEnvironmentStringsW()) {
      for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1) variables.emplace_back(entry);
      FreeEnvironmentStringsW(strings);
    }
    for (const auto& [name, value] : environment) {
      std::erase_if(variables, [&](const std::wstring& entry) {
        return entry.size() > name.size() && entry[name.size()] == L'=' &&
               CompareStringOrdinal(entry.c_str(), static_cast<int>(name.size()), name.c_str(),
                                    static_cast<int>(name.size()), TRUE) == CSTR_EQUAL;
      });
      variables.push_back(name + L"=" + value);
    }
    for (const std::wstring& entry : variables) block.insert(block.end(), entry.c_str(), entry.c_str() + entry.size() + 1);
    block.push_back(L'\0');
  }
  std::wstring commandLine = L"\"" + exe_ + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(exe_.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                      block.empty() ? nullptr : block.data(), nullptr, &startup, &started)) {
    ADD_FAILURE() << "VentiqConfig.exe did not start, error " << GetLastError();
    return UniqueHandle();
  }
  CloseHandle(started.hThread);
  return UniqueHandle(started.hProcess);
}

std::unique_ptr<ConfigWindow> ConfigProgram::Start(
    const std::vector<std::pair<std::wstring, std::wstring>>& environment) const {
  UniqueHandle process = Launch(environment);
  if (!process) return nullptr;
  const DWORD processId = GetProcessId(process.Get());
  const DWORD windowWait = kWindowWait * ventiq::testing::TimeScale();
  const ULONGLONG deadline = GetTickCount64() + windowWait;
  while (GetTickCount64() < deadline) {
    for (const HWND window : ShownWindows(processId)) {
      if (ClassName(window) != L"#32770" || GetWindow(window, GW_OWNER) != nullptr) continue;
      // The window makes its hidden pages right after it is shown.
      ControlSearch lastPanel{IDC_PIC_CONTAINER1 + 3, nullptr};
      EnumChildWindows(window, &FindControl, reinterpret_cast<LPARAM>(&lastPanel));
      if (lastPanel.found != nullptr) return std::make_unique<ConfigWindow>(std::move(process), processId, window);
    }
    if (WaitForSingleObject(process.Get(), 5) == WAIT_OBJECT_0) {
      ADD_FAILURE() << "VentiqConfig.exe ended without showing its window";
      return nullptr;
    }
  }
  ADD_FAILURE() << "VentiqConfig.exe showed no window within " << windowWait << " ms";
  TerminateProcess(process.Get(), 1);
  return nullptr;
}

POINT InsideTireShape(int position, HWND car) {
  RECT client{};
  GetClientRect(car, &client);
  const RECT shape = win::TireShapeRect(position, client);
  if (position == 5) return {shape.left + 4, (shape.top + shape.bottom) / 2};
  return {shape.left + 4, shape.top + 6};
}

std::vector<HWND> ShownWindows(DWORD processId) {
  WindowSearch search{processId, {}};
  EnumWindows(&CollectShown, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

ConfigWindow::ConfigWindow(UniqueHandle process, DWORD processId, HWND window)
    : process_(std::move(process)), processId_(processId), window_(window) {
  // Asking another process for a control's identifier costs a round trip:
  // the window's controls are looked up once.
  EnumChildWindows(window_, &CollectControl, reinterpret_cast<LPARAM>(&controls_));
}

ConfigWindow::~ConfigWindow() {
  if (!Running()) return;
  PostMessageW(window_, WM_CLOSE, 0, 0);
  if (!WaitForExit(10000)) TerminateProcess(process_.Get(), 1);
}

void ConfigWindow::FindNewControls() {
  EnumChildWindows(window_, &CollectControl, reinterpret_cast<LPARAM>(&controls_));
}

HWND ConfigWindow::Control(int id) const {
  const auto found = controls_.find(id);
  if (found != controls_.end()) return found->second;
  ADD_FAILURE() << "no control " << id << " in the window";
  return nullptr;
}

std::wstring ConfigWindow::Text(int id) const {
  const HWND control = Control(id);
  const auto length = static_cast<std::size_t>(SendMessageW(control, WM_GETTEXTLENGTH, 0, 0));
  std::wstring text(length + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      SendMessageW(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
  return text;
}

std::wstring ConfigWindow::Caption() const {
  std::wstring text(256, L'\0');
  text.resize(static_cast<std::size_t>(
      SendMessageW(window_, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
  return text;
}

bool ConfigWindow::Visible(int id) const { return IsWindowVisible(Control(id)) != FALSE; }
bool ConfigWindow::Enabled(int id) const { return IsWindowEnabled(Control(id)) != FALSE; }
bool ConfigWindow::Checked(int id) const { return SendMessageW(Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
int ConfigWindow::ListIndex(int id) const { return static_cast<int>(SendMessageW(Control(id), CB_GETCURSEL, 0, 0)); }

std::vector<std::wstring> ConfigWindow::ListEntries(int id) const {
  const HWND list = Control(id);
  std::vector<std::wstring> entries;
  const auto count = static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0));
  for (int index = 0; index < count; ++index) {
    std::wstring entry(static_cast<std::size_t>(SendMessageW(list, CB_GETLBTEXTLEN, index, 0)) + 1, L'\0');
    entry.resize(static_cast<std::size_t>(
        SendMessageW(list, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(entry.data()))));
    entries.push_back(entry);
  }
  return entries;
}

int ConfigWindow::SelectedTab() const {
  return static_cast<int>(SendMessageW(Control(IDC_TAB_STRIP), TCM_GETCURSEL, 0, 0)) + 1;
}

std::vector<std::wstring> ConfigWindow::TabTexts() const {
  const HWND tab = Control(IDC_TAB_STRIP);
  const auto count = static_cast<int>(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0));
  constexpr std::size_t kTextLength = 128;
  const RemoteMemory remote(process_.Get(), sizeof(TCITEMW) + kTextLength * sizeof(wchar_t));
  std::vector<std::wstring> texts;
  for (int index = 0; index < count; ++index) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = reinterpret_cast<wchar_t*>(static_cast<char*>(remote.Address()) + sizeof(TCITEMW));
    item.cchTextMax = kTextLength;
    wchar_t text[kTextLength] = {};
    if (!remote.Write(&item, sizeof item) ||
        !SendMessageW(tab, TCM_GETITEMW, index, reinterpret_cast<LPARAM>(remote.Address())) ||
        !remote.Read(text, sizeof text, sizeof(TCITEMW))) {
      ADD_FAILURE() << "tab " << index << " could not be read";
    }
    text[kTextLength - 1] = L'\0';
    texts.emplace_back(text);
  }
  return texts;
}

std::vector<int> ConfigWindow::TabImages() const {
  const HWND tab = Control(IDC_TAB_STRIP);
  const auto count = static_cast<int>(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0));
  const RemoteMemory remote(process_.Get(), sizeof(TCITEMW));
  std::vector<int> images;
  for (int index = 0; index < count; ++index) {
    TCITEMW item{};
    item.mask = TCIF_IMAGE;
    item.iImage = -1;
    remote.Write(&item, sizeof item);
    SendMessageW(tab, TCM_GETITEMW, index, reinterpret_cast<LPARAM>(remote.Address()));
    remote.Read(&item, sizeof item);
    images.push_back(item.iImage);
  }
  return images;
}

HWND ConfigWindow::Focus() const {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window_, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

void ConfigWindow::Click(int id) { SendMessageW(Control(id), BM_CLICK, 0, 0); }

void ConfigWindow::PostClick(int id) { Post(Control(id), BM_CLICK, 0, 0); }

void ConfigWindow::SelectTabByKeyboard(int tab) {
  FocusControl(IDC_TAB_STRIP);
  const HWND strip = Control(IDC_TAB_STRIP);
  for (int step = 0; step < 8 && SelectedTab() != tab; ++step) {
    SendMessageW(strip, WM_KEYDOWN, SelectedTab() < tab ? VK_RIGHT : VK_LEFT, 0);
  }
}

void ConfigWindow::SelectTabByMouse(int tab) {
  const HWND strip = Control(IDC_TAB_STRIP);
  const RemoteMemory remote(process_.Get(), sizeof(RECT));
  RECT item{};
  SendMessageW(strip, TCM_GETITEMRECT, tab - 1, reinterpret_cast<LPARAM>(remote.Address()));
  remote.Read(&item, sizeof item);
  const LPARAM point = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
  SendMessageW(strip, WM_LBUTTONDOWN, MK_LBUTTON, point);
  SendMessageW(strip, WM_LBUTTONUP, 0, point);
}

void ConfigWindow::FocusControl(int id) {
  SendMessageW(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Control(id)), TRUE);
}

void ConfigWindow::Type(int id, std::wstring_view text) {
  FocusControl(id);
  const HWND edit = Control(id);
  SendMessageW(edit, EM_SETSEL, 0, -1);
  if (text.empty()) SendMessageW(edit, WM_CHAR, L'\b', 0);
  for (const wchar_t character : text) SendMessageW(edit, WM_CHAR, character, 0);
}

void ConfigWindow::PressKey(UINT key) {
  const HWND target = Focus() ? Focus() : window_;
  Post(target, WM_KEYDOWN, key, 1);
  Post(target, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001));
  Settle();
}

void ConfigWindow::PickFromList(int id, int listIndex) {
  FocusControl(id);
  const HWND list = Control(id);
  SendMessageW(list, CB_SHOWDROPDOWN, TRUE, 0);
  for (int step = 0; step < 12 && ListIndex(id) != listIndex; ++step) {
    SendMessageW(list, WM_KEYDOWN, ListIndex(id) < listIndex ? VK_DOWN : VK_UP, 0);
  }
  SendMessageW(list, WM_KEYDOWN, VK_RETURN, 0);
}

void ConfigWindow::ClickInList(int id, int listIndex) {
  FocusControl(id);
  const HWND list = Control(id);
  SendMessageW(list, CB_SHOWDROPDOWN, TRUE, 0);
  HWND dropped = nullptr;
  for (const HWND window : ShownWindows(processId_)) {
    if (ClassName(window) == L"ComboLBox") dropped = window;
  }
  if (dropped == nullptr) {
    ADD_FAILURE() << "the list of control " << id << " did not open";
    return;
  }
  const auto height = static_cast<int>(SendMessageW(dropped, LB_GETITEMHEIGHT, 0, 0));
  const auto top = static_cast<int>(SendMessageW(dropped, LB_GETTOPINDEX, 0, 0));
  const LPARAM point = MAKELPARAM(8, (listIndex - top) * height + height / 2);
  SendMessageW(dropped, WM_MOUSEMOVE, 0, point);
  SendMessageW(dropped, WM_LBUTTONDOWN, MK_LBUTTON, point);
  SendMessageW(dropped, WM_LBUTTONUP, 0, point);
  Settle();
}

void ConfigWindow::StepList(int id, int listIndex) {
  FocusControl(id);
  const HWND list = Control(id);
  for (int step = 0; step < 12 && ListIndex(id) != listIndex; ++step) {
    SendMessageW(list, WM_KEYDOWN, ListIndex(id) < listIndex ? VK_DOWN : VK_UP, 0);
  }
}

void ConfigWindow::Post(HWND control, UINT message, WPARAM wParam, LPARAM lParam) const {
  PostMessageW(control, message, wParam, lParam);
}

void ConfigWindow::Settle() const {
  // Messages posted to one thread are handled in order: once a marker posted
  // after them is seen, they have been handled. The first sensor list's item
  // data carries it; the window itself uses none.
  const HWND list = Control(IDC_CBO_SENSOR_LOC1);
  const LPARAM marker = ++marker_;
  PostMessageW(list, CB_SETITEMDATA, 0, marker);
  const ULONGLONG deadline = GetTickCount64() + 10000;
  while (GetTickCount64() < deadline) {
    if (SendMessageW(list, CB_GETITEMDATA, 0, 0) == marker) return;
    Sleep(2);
  }
  ADD_FAILURE() << "the window did not handle its messages within 10 s";
}

HWND ConfigWindow::WaitForMessageBox(DWORD milliseconds) const {
  const ULONGLONG deadline = GetTickCount64() + milliseconds;
  while (GetTickCount64() < deadline) {
    for (const HWND window : ShownWindows(processId_)) {
      if (ClassName(window) == L"#32770" && GetWindow(window, GW_OWNER) == window_) return window;
    }
    Sleep(5);
  }
  return nullptr;
}

bool ConfigWindow::WaitForExit(DWORD milliseconds) const {
  return WaitForSingleObject(process_.Get(), milliseconds) == WAIT_OBJECT_0;
}

DWORD ConfigWindow::ExitCode() const {
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(process_.Get(), &code);
  return code;
}

bool ConfigWindow::Running() const { return process_ && WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT; }

bool ConfigWindow::SaveScreenshot(const std::wstring& file) const {
  // What is painted has reached the screen once the window has handled its messages.
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Settle();
  return SaveScreenshotOf(window_, file);
}

bool SaveScreenshotOf(HWND window, const std::wstring& file) {
  RECT area{};
  GetWindowRect(window, &area);
  // The display may show the painting a moment later: two equal captures in a row are the picture.
  std::vector<std::uint32_t> pixels = CaptureScreen(area);
  for (int attempt = 0; attempt < 20; ++attempt) {
    Sleep(50);
    std::vector<std::uint32_t> again = CaptureScreen(area);
    const bool settled = again == pixels;
    pixels = std::move(again);
    if (settled) break;
  }
  return !pixels.empty() && WritePng(file, pixels, static_cast<UINT>(area.right - area.left),
                                     static_cast<UINT>(area.bottom - area.top));
}

std::vector<std::uint32_t> ConfigWindow::PixelsOf(int id) const {
  RECT area{};
  GetWindowRect(Control(id), &area);
  return CaptureScreen(area);
}

COLORREF ConfigWindow::PixelOf(int id, POINT inControl) const {
  POINT onScreen = inControl;
  ClientToScreen(Control(id), &onScreen);
  const std::vector<std::uint32_t> pixel = CaptureScreen({onScreen.x, onScreen.y, onScreen.x + 1, onScreen.y + 1});
  if (pixel.empty()) return CLR_INVALID;
  const std::uint32_t bgr = pixel[0];
  return RGB((bgr >> 16) & 0xFF, (bgr >> 8) & 0xFF, bgr & 0xFF);
}

bool ConfigWindow::WaitForPixel(int id, POINT inControl, COLORREF colour) const {
  // The screen shows what the window painted once it has been handed to the display.
  const ULONGLONG deadline = GetTickCount64() + 5000;
  do {
    if (PixelOf(id, inControl) == colour) return true;
    Sleep(10);
  } while (GetTickCount64() < deadline);
  return false;
}

}  // namespace ventiq::wintest
