#include "shell/WholeFile.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }

    // A file system may report a failed write back only when the file is
    // closed (network file systems do).
    bool close()
    {
        const int result = ::close (std::exchange (fd, -1));
        return result == 0 || errno == EINTR;
    }
};

// A write may take fewer bytes than it is given (a disk that fills up takes
// what fits); only an error or the last byte ends the loop.
bool writeAll (int fd, const char* data, size_t numBytes)
{
    while (numBytes > 0)
    {
        const auto written = ::write (fd, data, numBytes);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        numBytes -= (size_t) written;
    }
    return true;
}

// A short name: a name beside a target near the file system's length limit
// would not fit with the target's name in it.
int createTemporary (const juce::File& folder, juce::File& temporary)
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        temporary = folder.getChildFile (".qv-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()) + ".tmp");
        const int fd = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool writeWhole (Descriptor& file, const void* data, size_t numBytes)
{
    struct stat written {};
    return writeAll (file.fd, static_cast<const char*> (data), numBytes)
           && ::fsync (file.fd) == 0
           && ::fstat (file.fd, &written) == 0 && written.st_size == (off_t) numBytes
           && file.close();
}

bool isInGroup (gid_t group)
{
    if (group == ::getegid())
        return true;
    gid_t groups[256];
    gid_t* const end = groups + juce::jmax (0, ::getgroups (256, groups));
    return std::find (groups, end, group) != end;
}

// The rename itself reaches the disk only with its folder.
void syncFolder (const juce::File& folder)
{
    const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync (fd);
    ::close (fd);
}
} // namespace

namespace QvWholeFile
{
bool userMayReplace (const juce::File& target)
{
    // The file a link names: a link to a read-only file is that file.
    struct stat info {};
    if (::stat (target.getFullPathName().toRawUTF8(), &info) != 0)
        return errno == ENOENT;

    // A rename over the file would succeed whatever its mode, as the folder
    // is all it asks; the owner's, group's or others' bits say what this
    // user was meant to do with it.
    const auto user = ::geteuid();
    const bool bitAllows = info.st_uid == user ? (info.st_mode & S_IWUSR) != 0
                         : isInGroup (info.st_gid) ? (info.st_mode & S_IWGRP) != 0
                                                      : (info.st_mode & S_IWOTH) != 0;
    return bitAllows && ::access (target.getFullPathName().toRawUTF8(), W_OK) == 0;
}

bool replace (const juce::File& target, const void* data, size_t numBytes)
{
    if (! userMayReplace (target))
        return false;

    const auto folder = target.getParentDirectory();
    juce::File temporary;
    Descriptor file { createTemporary (folder, temporary) };
    if (file.fd < 0)
        return false;

    if (! writeWhole (file, data, numBytes)
        || ::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        ::unlink (temporary.getFullPathName().toRawUTF8());
        return false;
    }

    syncFolder (folder);
    return true;
}

bool replaceWithXml (const juce::File& target, const juce::XmlElement& xml, const juce::XmlElement::TextFormat& format)
{
    juce::MemoryOutputStream text;
    xml.writeTo (text, format);
    return replace (target, text.getData(), text.getDataSize());
}
} // namespace QvWholeFile
