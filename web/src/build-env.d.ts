/** The distribution channel this frontend was built for (a Vite define). */
declare const __TAMBERLO_BUILD_CHANNEL__: string;
