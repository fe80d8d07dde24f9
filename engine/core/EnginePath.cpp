// Program-folder paths, file names and whole-file reads.
#include "engine/core/EnginePath.h"

#include "engine/core/EngineLog.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"

#include <cstdio>
#include <memory>

namespace {

// Index just past the last separator of the path (0 when there is none), stepping over the trail
// byte of every GBK character so that a 0x5C trail byte is never taken for '\'.
size_t NameStart(std::string_view path)
{
    size_t start = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        if (platform::IsGbkLeadByte(c) && i + 1 < path.size()) {
            ++i;
            continue;
        }
        if (c == '\\' || c == '/' || c == ':')
            start = i + 1;
    }
    return start;
}

struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::string GetExeDir() { return platform::ProgramDirGbk(); }

std::string MakeExePath(std::string_view name)
{
    std::string path = GetExeDir();
    path.append(name);
    return path;
}

bool FileExistsInExeDir(std::string_view name)
{
    if (name.empty())
        return false;
    std::string path = MakeExePath(name);
    return platform::FileExists(path) || platform::DirectoryExists(path);
}

std::optional<std::string> ReadWholeFile(std::string_view path)
{
    if (path.empty())
        return std::nullopt;
    std::string gbkPath(path);
    // Both separators name the same file; the original turned '/' into '\' before opening.
    for (char& c : gbkPath)
        if (c == '/')
            c = '\\';
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(platform::NativePath(gbkPath).c_str(), "rb"));
    if (!file) {
        WriteLogText(GBK_TEXT("文件") + gbkPath + GBK_TEXT(" 打开失败!"));
        return std::nullopt;
    }
    std::string data;
    char chunk[65536];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
        data.append(chunk, n);
    if (std::ferror(file.get())) {
        WriteLogText(GBK_TEXT("文件") + gbkPath + GBK_TEXT(" 打开失败!"));
        return std::nullopt;
    }
    return data;
}

std::string GetFileExt(std::string_view path)
{
    std::string_view name = path.substr(NameStart(path));
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return std::string();
    return std::string(name.substr(dot));
}

std::string GetFileTitle(std::string_view path)
{
    std::string_view name = path.substr(NameStart(path));
    size_t dot = name.rfind('.');
    return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}
