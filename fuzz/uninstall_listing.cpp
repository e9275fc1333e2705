// PowerShell's JSON listing of the installed Sage programs.
#include "fuzz_input.h"
#include "platform/app_error.h"
#include "services/windows_program.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const QList<SageInstallDto> programs =
            WindowsProgram::parseSagePrograms(QString::fromUtf8(inputBytes(data, size)));
        // Both lookups run on the list just parsed from the input, so they meet the same odd
        // values as the parser. Their results are dropped.
        WindowsProgram::getSageMajorVersions(programs);
        WindowsProgram::getObjetsMetiersMajorVersion(programs);
    } catch (const AppError&) {
    }
    return 0;
}
