// SPDX-License-Identifier: GPL-3.0-or-later
// Lays out benchmark trees, the same for a given seed on every machine.
//
//   twinmere-bench-gen tree SEED FILES FOLDERS OUT
//     OUT/src: FILES empty files in FOLDERS folders (plus the root), at most
//     six levels deep, a few links among the files. OUT/tgt: a copy of it
//     with about 6% of the items differing: whole subtrees and single files
//     missing, extra files and folders, older and newer files, a folder where
//     the source has a file. Times are whole seconds. Prints what a Backup
//     (0000) plan of the pair must hold, kind by kind.
//
//   twinmere-bench-gen payload SEED FILES BYTES OUT
//     OUT: FILES files of pseudo-random bytes totalling about BYTES, in
//     twenty folders, for the copying benchmark.
//
// Random numbers come from our own generator (splitmix64), never from the
// standard distributions, whose results differ between libraries.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Folder depth runs from 0 at the root to at most this value; both the generated folders and the
// target-only folders are held to it.
constexpr int kMaxDepth = 6;
// Every file and folder time is this base plus an offset in whole seconds, so both trees use the
// same clock origin.
constexpr std::int64_t kBaseTime = 1'500'000'000;

// splitmix64: each call advances the state by a fixed step and returns a mix of it, so one seed
// gives the same sequence everywhere; below takes the remainder and needs n above zero.
struct Rng {
    std::uint64_t s;
    std::uint64_t next() {
        std::uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    std::uint64_t below(std::uint64_t n) { return next() % n; }
};

// Reads errno, so it must be called straight after the failing system call.
[[noreturn]] void Die(const std::string& what) {
    std::fprintf(stderr, "twinmere-bench-gen: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

// One to five syllables out of sixteen; e.g. draws of 1, 3 and 7 give two syllables, "tel" then
// "pix".
std::string Word(Rng& rng) {
    static const char* kSyllables[] = {"ka", "ro", "mi",  "tel", "sun", "va",  "lo", "pix",
                                       "an", "de", "gor", "e",   "li",  "mon", "ta", "shi"};
    std::string w;
    for (std::uint64_t n = 1 + rng.below(5); n > 0; --n)
        w += kSyllables[rng.below(16)];
    return w;
}

// The serial keeps names within one folder from colliding; the tenth extension is empty, so
// roughly one name in ten has none.
std::string FileName(Rng& rng, std::size_t serial) {
    static const char* kExt[] = {".jpg", ".txt", ".dat", ".pdf", ".mp3",
                                 ".cpp", ".h",   ".png", ".doc", ""};
    return Word(rng) + "_" + std::to_string(serial) + kExt[rng.below(10)];
}

// Index 0 is the root with parent -1; every other folder has a lower-numbered parent, which lets
// later loops walk the vector in index order.
struct Folder {
    int parent = -1;
    int depth = 0;
    std::string name;
    bool missingInTarget = false;  // with everything below it
    bool extra = false;            // only the target has it
    // Files and folders below this folder, not counting the folder itself.
    std::int64_t subtreeItems = 0;
};

// Entries on both sides; target-only extras have inSource false.
struct File {
    int folder = 0;
    std::string name;
    std::int64_t mtime = 0;
    std::int64_t targetMtime = 0;  // 0: missing from the target
    bool link = false;
    bool inSource = true;
    bool clash = false;  // the target has a folder of this name instead
};

// Climbs parent links to the root, then appends names from the top down; e.g. folder 5 under
// folder 2 under the root gives root/name2/name5.
std::string PathOf(const std::vector<Folder>& folders, int f, const std::string& root) {
    std::vector<int> chain;
    for (; f > 0; f = folders[f].parent)
        chain.push_back(f);
    std::string p = root;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        p += "/" + folders[*it].name;
    return p;
}

// True when f or any ancestor is marked missing; the root is never checked and so never hidden.
bool HiddenInTarget(const std::vector<Folder>& folders, int f) {
    for (; f > 0; f = folders[f].parent)
        if (folders[f].missingInTarget) return true;
    return false;
}

// Fails if the path exists, so OUT must not exist beforehand.
void MakeDir(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) != 0) Die("mkdir " + path);
}

// Sets access and modification time to t, on a link itself rather than on what it points to.
void SetTime(const std::string& path, std::int64_t t) {
    const timespec times[2] = {{t, 0}, {t, 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) Die("time " + path);
}

// Links point at "../NAME.missing", a name that is never created, so they always dangle; O_EXCL
// stops on a duplicate name.
void CreateEntry(int dirFd, const File& f, std::int64_t mtime) {
    const timespec times[2] = {{mtime, 0}, {mtime, 0}};
    if (f.link) {
        std::string target = "../" + f.name + ".missing";
        if (::symlinkat(target.c_str(), dirFd, f.name.c_str()) != 0) Die("symlink " + f.name);
        if (::utimensat(dirFd, f.name.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) Die("time");
        return;
    }
    int fd = ::openat(dirFd, f.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) Die("create " + f.name);
    if (::futimens(fd, times) != 0) Die("time " + f.name);
    ::close(fd);
}

// Every random draw happens in a fixed order, so adding or moving one draw shifts all later
// results for the same seed.
int Tree(std::uint64_t seed, std::size_t fileCount, std::size_t folderCount,
         const std::string& out) {
    Rng rng{seed};
    std::vector<Folder> folders(folderCount + 1);
    for (std::size_t i = 1; i < folders.size(); ++i) {
        // Any earlier folder can be the parent; the loop climbs while the parent is at full depth,
        // so a depth-6 pick yields its depth-5 parent and a depth-6 child.
        int p = static_cast<int>(rng.below(i));
        while (folders[p].depth >= kMaxDepth)
            p = folders[p].parent;
        folders[i].parent = p;
        folders[i].depth = folders[p].depth + 1;
        folders[i].name = Word(rng) + "-" + std::to_string(i);
    }
    std::vector<File> files(fileCount);
    for (std::size_t j = 0; j < fileCount; ++j) {
        files[j].folder = static_cast<int>(rng.below(folders.size()));
        files[j].name = FileName(rng, j);
        files[j].mtime = kBaseTime + static_cast<std::int64_t>(rng.below(300'000'000));
        files[j].targetMtime = files[j].mtime;
        // About two files in a thousand become links.
        files[j].link = rng.below(1000) < 2;
    }

    // Whole subtrees missing from the target: small ones, until about 1.8% of
    // the items are gone.
    for (const File& f : files)
        ++folders[f.folder].subtreeItems;
    // Descending order works because children have higher indices than parents: each child's total
    // is complete before it is added upward, with +1 for the child folder itself.
    for (std::size_t i = folders.size() - 1; i > 0; --i)
        folders[folders[i].parent].subtreeItems += folders[i].subtreeItems + 1;
    const std::int64_t items = static_cast<std::int64_t>(fileCount + folderCount);
    // Largest subtree that may go missing, counting its own folder; e.g. 100,000 items give 50,
    // and anything under 80,000 gives 40.
    const std::int64_t biggest = std::max<std::int64_t>(40, items / 2000);
    std::int64_t gone = 0;
    // Aims at 1.8% of items, e.g. 1,800 of 100,000; the try limit ends the loop when small
    // subtrees run out.
    for (int tries = 0; gone < items * 18 / 1000 && tries < 100 * static_cast<int>(folderCount);
         ++tries) {
        int f = 1 + static_cast<int>(rng.below(folderCount));
        if (folders[f].subtreeItems + 1 > biggest || HiddenInTarget(folders, f)) continue;
        folders[f].missingInTarget = true;
        gone += folders[f].subtreeItems + 1;
    }

    // The first five fields count plan entries; differing counts items, so one missing subtree
    // adds one entry but many items.
    struct Counts {
        long newFolder = 0, deleteFolder = 0, newFile = 0, deleteFile = 0, overwrite = 0;
        long differing = 0;
    } c;
    for (std::size_t i = 1; i < folders.size(); ++i) {
        if (!HiddenInTarget(folders, static_cast<int>(i))) continue;
        ++c.differing;
        // Only the topmost hidden folder of each missing subtree adds a New Folder entry.
        if (!HiddenInTarget(folders, folders[i].parent)) ++c.newFolder;
    }
    for (const File& f : files)
        c.differing += HiddenInTarget(folders, f.folder) ? 1 : 0;
    for (File& f : files) {
        if (HiddenInTarget(folders, f.folder)) continue;
        // Out of 10,000: below 170 missing (1.7%), up to 244 newer in the target, up to 319 older,
        // and 320 and 321 a clash unless the file is a link; the rest stay the same.
        std::uint64_t r = rng.below(10000);
        if (r < 170) {
            f.targetMtime = 0, ++c.newFile;
        } else if (r < 245) {
            f.targetMtime = f.mtime + 1 + static_cast<std::int64_t>(rng.below(1'000'000));
            ++c.overwrite;
        } else if (r < 320) {
            f.targetMtime = f.mtime - 1 - static_cast<std::int64_t>(rng.below(1'000'000));
            ++c.overwrite;
        } else if (r < 322 && !f.link) {
            f.targetMtime = 0, f.clash = true;  // source file, target folder
            ++c.newFile, ++c.deleteFolder;
            // A clash adds New File and Delete Folder entries but, because of this continue,
            // nothing to differing.
            continue;
        } else {
            continue;
        }
        ++c.differing;
    }
    // Items only the target has: single files, and folders holding a few files.
    const std::size_t extraFiles = fileCount * 15 / 1000;
    // Draws landing in hidden folders are skipped, so fewer than extraFiles appear; the "x" prefix
    // keeps names apart from source names, since no syllable starts with x.
    for (std::size_t k = 0; k < extraFiles; ++k) {
        int f = static_cast<int>(rng.below(folders.size()));
        if (HiddenInTarget(folders, f)) continue;
        File x;
        x.folder = f;
        x.name = "x" + FileName(rng, k);
        x.mtime = x.targetMtime = kBaseTime + static_cast<std::int64_t>(rng.below(300'000'000));
        x.inSource = false;
        files.push_back(std::move(x));
        ++c.deleteFile, ++c.differing;
    }
    // At least one extra folder; its zero to five files add to differing but not to deleteFile.
    const std::size_t extraFolders = std::max<std::size_t>(1, folderCount * 3 / 1000);
    for (std::size_t k = 0; k < extraFolders; ++k) {
        int p = static_cast<int>(rng.below(folders.size()));
        if (HiddenInTarget(folders, p) || folders[p].depth >= kMaxDepth) continue;
        Folder g;
        g.parent = p;
        g.depth = folders[p].depth + 1;
        g.name = "x" + Word(rng) + "-" + std::to_string(k);
        g.extra = true;
        folders.push_back(g);
        ++c.deleteFolder, ++c.differing;
        for (std::uint64_t n = rng.below(6); n > 0; --n) {
            File x;
            // The folder pushed just above.
            x.folder = static_cast<int>(folders.size() - 1);
            x.name = FileName(rng, n);
            x.mtime = x.targetMtime = kBaseTime;
            x.inSource = false;
            files.push_back(std::move(x));
            ++c.differing;
        }
    }

    // Write both trees, folder by folder.
    const std::string src = out + "/src", tgt = out + "/tgt";
    MakeDir(out);
    MakeDir(src);
    MakeDir(tgt);
    // Files are sorted by folder so that each directory is opened once; the stable sort keeps the
    // generation order within a folder.
    std::vector<std::size_t> order(files.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return files[a].folder < files[b].folder;
    });
    std::vector<std::string> srcPaths(folders.size()), tgtPaths(folders.size());
    // Parents come before children in index order, so each mkdir finds its parent already made.
    for (std::size_t i = 0; i < folders.size(); ++i) {
        srcPaths[i] = PathOf(folders, static_cast<int>(i), src);
        tgtPaths[i] = PathOf(folders, static_cast<int>(i), tgt);
        const bool inTarget = !HiddenInTarget(folders, static_cast<int>(i));
        if (i > 0 && !folders[i].extra) MakeDir(srcPaths[i]);
        if (i > 0 && inTarget) MakeDir(tgtPaths[i]);
    }
    std::size_t k = 0;
    while (k < order.size()) {
        const int f = files[order[k]].folder;
        const bool inTarget = !HiddenInTarget(folders, f);
        // -1 for a target-only folder, whose files all have inSource false, so CreateEntry never
        // receives it.
        int s = folders[f].extra ? -1 : ::open(srcPaths[f].c_str(), O_RDONLY | O_DIRECTORY);
        int t = inTarget ? ::open(tgtPaths[f].c_str(), O_RDONLY | O_DIRECTORY) : -1;
        for (; k < order.size() && files[order[k]].folder == f; ++k) {
            const File& x = files[order[k]];
            if (x.inSource) CreateEntry(s, x, x.mtime);
            // The target gets a folder named like the source file, holding one file; the folder
            // time is set after that file is made, because creating it changes the folder's time.
            if (t >= 0 && x.clash) {
                if (::mkdirat(t, x.name.c_str(), 0755) != 0) Die("mkdir " + x.name);
                int in = ::openat(t, (x.name + "/inside").c_str(), O_WRONLY | O_CREAT, 0644);
                if (in < 0) Die("create inside " + x.name);
                const timespec times[2] = {{x.mtime, 0}, {x.mtime, 0}};
                ::futimens(in, times);
                ::close(in);
                if (::utimensat(t, x.name.c_str(), times, 0) != 0) Die("time " + x.name);
            } else if (t >= 0 && x.targetMtime != 0) {
                CreateEntry(t, x, x.targetMtime);
            }
        }
        if (s >= 0) ::close(s);
        if (t >= 0) ::close(t);
    }
    // Folder times last, since creating entries changes them.
    for (std::size_t i = 0; i < folders.size(); ++i) {
        // Folder i gets the base plus i seconds, the root the base itself.
        const std::int64_t t = kBaseTime + static_cast<std::int64_t>(i);
        if (!folders[i].extra) SetTime(srcPaths[i], t);
        if (!HiddenInTarget(folders, static_cast<int>(i))) SetTime(tgtPaths[i], t);
    }

    const long total = c.newFolder + c.deleteFolder + c.newFile + c.deleteFile + c.overwrite;
    // Items counts source files and folders only; e.g. 6,000 differing of 100,000 prints 6.00.
    std::printf("source_items %lld\n", static_cast<long long>(items));
    std::printf("differing_items %ld\n", c.differing);
    std::printf("differing_percent %.2f\n",
                100.0 * static_cast<double>(c.differing) / static_cast<double>(items));
    std::printf(
        "plan_0000 %ld new_folder %ld delete_folder %ld new_file %ld delete_file %ld "
        "overwrite %ld\n",
        total, c.newFolder, c.deleteFolder, c.newFile, c.deleteFile, c.overwrite);
    return 0;
}

int Payload(std::uint64_t seed, std::size_t fileCount, std::uint64_t bytes,
            const std::string& out) {
    Rng rng{seed};
    MakeDir(out);
    constexpr int kFolders = 20;
    for (int d = 0; d < kFolders; ++d)
        MakeDir(out + "/part" + std::to_string(d));
    // FILES must be above zero.
    const std::uint64_t mean = bytes / fileCount;
    // Holds at least 2×mean bytes, the largest size a file can take; e.g. mean 1,000 gives 251
    // words, 2,008 bytes.
    std::vector<std::uint64_t> buffer((2 * mean + 7) / 8 + 1);
    std::uint64_t written = 0;
    for (std::size_t j = 0; j < fileCount; ++j) {
        // E.g. mean 1,000 gives 500 to 1,500 bytes.
        std::uint64_t size = mean / 2 + rng.below(mean + 1);  // from 0.5 to 1.5 x the mean
        // The last file takes the remainder capped at twice the mean, or one byte once the total
        // is already reached, so the sum comes out near BYTES.
        if (j + 1 == fileCount) size = bytes > written ? std::min(bytes - written, 2 * mean) : 1;
        // Fresh bytes for each file, drawn before its name so the sequence of draws stays fixed.
        for (std::uint64_t& w : buffer)
            w = rng.next();
        std::string path = out + "/part" + std::to_string(j % kFolders) + "/" + FileName(rng, j);
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) Die("create " + path);
        const char* p = reinterpret_cast<const char*>(buffer.data());
        // Loops because write may write fewer bytes than asked.
        for (std::uint64_t done = 0; done < size;) {
            ssize_t n = ::write(fd, p + done, size - done);
            if (n <= 0) Die("write " + path);
            done += static_cast<std::uint64_t>(n);
        }
        // Access time is the base; modification time is the base plus the file's serial.
        const timespec times[2] = {{kBaseTime, 0}, {kBaseTime + static_cast<std::int64_t>(j), 0}};
        ::futimens(fd, times);
        ::close(fd);
        written += size;
    }
    std::printf("payload_files %zu\npayload_bytes %llu\n", fileCount,
                static_cast<unsigned long long>(written));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // strtoull reads a non-numeric argument as 0.
    if (argc == 6 && std::strcmp(argv[1], "tree") == 0)
        return Tree(std::strtoull(argv[2], nullptr, 10), std::strtoull(argv[3], nullptr, 10),
                    std::strtoull(argv[4], nullptr, 10), argv[5]);
    if (argc == 6 && std::strcmp(argv[1], "payload") == 0)
        return Payload(std::strtoull(argv[2], nullptr, 10), std::strtoull(argv[3], nullptr, 10),
                       std::strtoull(argv[4], nullptr, 10), argv[5]);
    std::fprintf(stderr,
                 "usage: twinmere-bench-gen tree SEED FILES FOLDERS OUT\n"
                 "       twinmere-bench-gen payload SEED FILES BYTES OUT\n");
    return 2;
}
