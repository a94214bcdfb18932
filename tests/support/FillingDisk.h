#pragma once

#include "support/ScratchFolder.h"

#include <juce_core/juce_core.h>

#include <csignal>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>

// Writes cut short where a full disk cuts them: the kernel takes the bytes
// that fit below a file size limit and refuses the rest, as it takes what
// fits on a disk that fills up. For the life of the object, every file this
// process writes stops at the limit (the signal such a write raises is
// ignored meanwhile).
class FileSizeLimit
{
public:
    explicit FileSizeLimit (juce::int64 maxBytes)
    {
        ::getrlimit (RLIMIT_FSIZE, &before);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limited = before;
        limited.rlim_cur = (rlim_t) maxBytes;
        applied = ::setrlimit (RLIMIT_FSIZE, &limited) == 0;
    }

    ~FileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &before);
        std::signal (SIGXFSZ, previousHandler);
    }

    bool isApplied() const noexcept { return applied; }

    FileSizeLimit (const FileSizeLimit&) = delete;
    FileSizeLimit& operator= (const FileSizeLimit&) = delete;

private:
    rlimit before {};
    void (*previousHandler) (int) = SIG_DFL;
    bool applied = false;
};

// A small file system of its own (a tmpfs, which needs the right to mount),
// filled up to a given free space with a file of no use. folder() is empty
// where it could not be mounted.
class SmallFileSystem
{
public:
    explicit SmallFileSystem (const juce::String& size)
    {
        mountPoint = makeScratchFolder (juce::File::getSpecialLocation (juce::File::tempDirectory), "qvecho3-small");
        const auto options = "size=" + size;
        if (mountPoint != juce::File()
            && ::mount ("tmpfs", mountPoint.getFullPathName().toRawUTF8(), "tmpfs", 0, options.toRawUTF8()) == 0)
            mounted = true;
    }

    ~SmallFileSystem()
    {
        if (mounted)
            ::umount (mountPoint.getFullPathName().toRawUTF8());
        mountPoint.deleteRecursively();
    }

    juce::File folder() const { return mounted ? mountPoint : juce::File(); }

    juce::int64 freeBytes() const
    {
        struct statvfs info {};
        ::statvfs (mountPoint.getFullPathName().toRawUTF8(), &info);
        return (juce::int64) info.f_bavail * (juce::int64) info.f_frsize;
    }

    // Grows (or shrinks) the filler until exactly this much is free.
    bool leaveFree (juce::int64 bytes)
    {
        const auto filler = mountPoint.getChildFile (".filler");
        const auto wanted = filler.getSize() + freeBytes() - bytes;
        if (wanted < 0)
            return false;
        filler.deleteFile();
        juce::MemoryBlock zeros ((size_t) wanted, true);
        return filler.replaceWithData (zeros.getData(), zeros.getSize()) && freeBytes() == bytes;
    }

    SmallFileSystem (const SmallFileSystem&) = delete;
    SmallFileSystem& operator= (const SmallFileSystem&) = delete;

private:
    juce::File mountPoint;
    bool mounted = false;
};
