// Writes one record of the named schema to standard output, for protoc to read back.
#include "schemas/kolta.pb.h"
#include "schemas/QEL_YxProxy_Msg.pb.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>

using namespace corvane::cs::feedback::module;

namespace
{

// The values differ from field to field, so that two fields that were mixed up show when the
// record is read back.
YxProxy_INFO MakeProxyRecord()
{
    YxProxy_INFO record;
    record.set_moduleid(1);
    record.set_moduleversion("7.0");
    record.set_msgtimegmt(1800000000);
    record.set_msgtimelocal(1800003600);
    record.set_url("http://www.example.com/");
    record.set_urlip("192.0.2.80");
    record.set_processimagesize(7);
    // The length is given because the zero byte at the start would otherwise end the text. The
    // line feed shows whether the output is really binary.
    record.set_processimagesha1(std::string("\0\n\xff", 3));
    record.set_processimagefilepath("C:\\browser.exe");
    record.set_processid(10);
    // Above 4294967295, the most that 32 bits hold, so a narrower field would lose part of it.
    record.set_filesize(5000000000);
    record.set_filesha1("sha1");
    record.set_maxsha1size(13);
    record.set_heskresult(14);
    return record;
}

void AddDetections(KoltaFeedBackInfo& record)
{
    KoltaFeedBackInfo_VirusInfo* full = record.add_virusinfo();
    full->set_detectionname("First");
    full->set_patternname("vir");
    full->set_patternver(3);
    // The pointer to the first entry stays valid, because a repeated message field holds its
    // elements by pointer and growing it does not move them.
    KoltaFeedBackInfo_VirusInfo* brief = record.add_virusinfo();
    *brief = *full;
    brief->set_detectionname("Second");

    // Set after the copy, so the second entry has just the name and the pattern, and both a full
    // and a sparse entry get written.
    full->set_leaderscriptvid(4);
    full->set_leadercrcs("crcs");
    full->set_majorminorttype("type");
    full->set_normalizetype("script");
    full->set_normalizeversion("v8");
    full->set_detectionclass(9);
    full->set_needfeedbackfile(10);
}

KoltaFeedBackInfo MakeScanRecord()
{
    KoltaFeedBackInfo record;
    AddDetections(record);
    record.mutable_enginever()->set_major(1);
    record.mutable_enginever()->set_minor(2);
    record.mutable_enginever()->set_buildnumber(3);
    record.set_filetype(3);
    record.set_filesubtype(4);
    record.set_filesize(5000000000);
    record.set_filesha1("sha1");
    record.set_filefullpath("C:\\found.js");
    record.set_module_id(8);
    record.set_maxsha1size(9);
    record.mutable_procinfo()->set_procimgsize(1);
    record.mutable_procinfo()->set_procimgsha1("sha1");
    record.mutable_procinfo()->set_procimgfullpath("C:\\browser.exe");
    record.mutable_procinfo()->set_procid(4);
    return record;
}

int Write(const google::protobuf::Message& record)
{
    const std::string bytes = record.SerializeAsString();
    // In text mode each line feed would be written as two bytes, which would spoil the record.
    _setmode(_fileno(stdout), _O_BINARY);
    fwrite(bytes.data(), 1, bytes.size(), stdout);
    // False when a required field is not set; the exit code then tells the caller, although the
    // bytes have been written.
    return record.IsInitialized() ? 0 : 1;
}

} // namespace

// The schema's name as first argument picks the proxy record. Another argument, or none, gives the
// scan record.
int main(int argc, char** argv)
{
    // Through the descriptors, which must have registered themselves.
    const bool proxy = argc > 1 && argv[1] == YxProxy_INFO::descriptor()->name();
    return proxy ? Write(MakeProxyRecord()) : Write(MakeScanRecord());
}
