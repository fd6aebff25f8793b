#include "common/file_system.h"
#include "companions/xarjovcommon.h"
#include "standins/common/files.h"
#include "standins/policyfiles/pack.h"
#include "standins/probe/probe.h"

using namespace standin;

struct JovPackData
{
    std::vector<PackedFile> files;
};

// Names are trusted as they stand: refusing one that leaves the folder is the callback's job.
int fpkExtract(const char* packPath, const char* folder, JovExtractCallback callback, void* parameter)
{
    STANDIN_CALL(packPath, folder);
    const auto files = Unpack(ReadWholeFile(packPath).value_or(""));
    if (!files)
        return false;
    for (const PackedFile& file : *files)
    {
        if ((!callback || callback(file.name.c_str(), folder, 0, parameter)) &&
            !WriteWholeFile(WithTrailingBackslash(folder) + file.name, file.bytes))
            return false;
    }
    return true;
}

JovPack fpkCreate()
{
    return Enter(__func__) ? nullptr : new JovPackData;
}

int fpkAppend(JovPack pack, const char* filePath)
{
    STANDIN_CALL(filePath);
    auto bytes = ReadWholeFile(filePath);
    if (!pack || !bytes)
        return false;
    pack->files.push_back({FileNameOf(filePath), std::move(*bytes)});
    return true;
}

int fpkMake(JovPack pack, const char* packPath)
{
    STANDIN_CALL(packPath);
    return pack && WriteWholeFile(packPath, Pack(pack->files));
}

void fpkDestroy(JovPack pack)
{
    Enter(__func__);
    delete pack;
}
