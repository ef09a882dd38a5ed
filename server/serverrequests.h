#pragma once
// What each request group hands the server, which puts them together at start-up
// (surveyserver.cpp): its entries in the request table, and the schema migrations of the
// tables it keeps beyond the server's own (serverschema.h).
#include "serverapi.h"
#include "serverschema.h"

namespace survey {

void RegisterLoginRequests(TRequestRegistry &registry);
void RegisterProjectRequests(TRequestRegistry &registry);
void RegisterQuestionnaireRequests(TRequestRegistry &registry);
void RegisterFileRequests(TRequestRegistry &registry);
// Fieldwork: solicitors, key codes, sample lists, collected answers, frequencies, quotas,
// open coding and messages.
void RegisterSolicitorRequests(TRequestRegistry &registry);
void RegisterSampleRequests(TRequestRegistry &registry);
void RegisterCollectedDataRequests(TRequestRegistry &registry);
void RegisterQuotaRequests(TRequestRegistry &registry);
void RegisterOpenCodingRequests(TRequestRegistry &registry);
void RegisterMessageRequests(TRequestRegistry &registry);

// The fieldwork tables (serverfieldwork.cpp).
TMigration FieldworkMigration();
// The captions of open-coding groups (serveropencoding.cpp).
TMigration OpenCodingMigration();

} // namespace survey
