#pragma once
// The cloud web services module: its registration with the module manager (class 301 and
// the "ZelvaEngine.Cloud.Service.CloudService" internal calls; nothing to initialise or
// clean up). Main thread.

struct BindingTable;

extern "C" void RegisterModule_CloudWebServices();
// The internal calls of the script class CloudService.
const BindingTable& GetCloudServiceBindingTable();
